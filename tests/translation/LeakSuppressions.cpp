// Libraries that keep process-wide caches for ever: fontconfig (set up by the SVG renderer's
// text layout) and libxml2's entity values as librsvg leaves them. Neither grows per picture
// from our side; the leak checker is told so, and still checks everything else.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\nleak:libxml2.so\n";
}
