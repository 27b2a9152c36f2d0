// The kit's translators in the order the default roster asks them: formats with a firm
// signature first, the weak sniffs (TGA) and the long-tail fallback last.
#pragma once

#include <vector>

#include "translation/Translator.h"

std::vector<const Translator*> AllTranslators();

// The GdkPixbuf icon loader, which reads the bitmap entries of ICO files (from its module).
const Translator& IcoBitmapLoader();
