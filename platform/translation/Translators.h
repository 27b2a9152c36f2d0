// The kit's translators in the order the default roster asks them: formats with a firm
// signature first, the weak sniffs (TGA) and the long-tail fallback last.
#pragma once

#include <vector>

#include "Translator.h"

std::vector<const Translator*> AllTranslators();
