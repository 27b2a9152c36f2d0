// Bare declarations of the interface kit's classes, for headers that only pass them around.
#pragma once

class BButton;
class BFont;
class BMenu;
class BMenuBar;
class BMenuItem;
class BScreen;
class BScrollBar;
class BScrollView;
class BSeparatorItem;
class BView;
class BWindow;
struct font_height;
