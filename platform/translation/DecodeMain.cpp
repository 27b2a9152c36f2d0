// glimmerpix-decode: the decoder helper the viewer starts (translation/DecodeService.h).
#include "translation/DecodeService.h"

int main()
{
	return RunDecoderHelper(nullptr);
}
