// glimmerpix-decode-hostile: the decoder helper with the hostile test translator asked first.
#include "HostileTranslator.h"
#include "translation/DecodeService.h"
#include "translation/Translators.h"
#include "translation/TranslatorRoster.h"

int main()
{
	static const HostileTranslator hostile;
	std::vector<const Translator*> translators = {&hostile};
	for (const Translator* translator : AllTranslators())
		translators.push_back(translator);
	static BTranslatorRoster roster(translators);
	return RunDecoderHelper(&roster);
}
