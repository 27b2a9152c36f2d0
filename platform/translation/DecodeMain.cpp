// glimmerpix-decode: the decoder helper the viewer starts (translation/DecodeService.h).
#include "translation/DecodeService.h"

int main(int argc, char** argv)
{
	return RunDecoderHelper(nullptr, argc, argv);
}
