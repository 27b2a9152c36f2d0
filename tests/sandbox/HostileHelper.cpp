// glimmerpix-decode-hostile: the decoder helper with the hostile test translator asked first.
#include "HostileTranslator.h"
#include "translation/DecodeService.h"
#include "translation/Translators.h"
#include "translation/TranslatorRoster.h"

int main(int argc, char** argv)
{
	std::vector<TranslatorEntry> entries = {HostileEntry()};
	for (const TranslatorEntry& entry : AllTranslators())
		entries.push_back(entry);
	static BTranslatorRoster roster(entries);
	return RunDecoderHelper(&roster, argc, argv);
}
