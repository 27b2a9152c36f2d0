// Bare declarations of the graphics kit's classes, for headers that only pass them around.
#pragma once

class BBitmap;
class BPoint;
class BRect;
struct rgb_color;
