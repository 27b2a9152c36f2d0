// Bare declarations of the translation kit's classes, for headers that only pass them around.
#pragma once

class BTranslationUtils;
class BTranslatorRoster;
class PictureFile;
struct TranslatorEntry;
enum class TranslatorResult;
