// Libraries that keep process-wide caches for ever: fontconfig (set up by the SVG renderer's
// text layout) and libxml2's entity values as librsvg leaves them. Neither grows per picture
// from our side; the leak checker is told so, and still checks everything else. The HEVC
// encoder (x265) loses about a kilobyte each time a test makes its HEIC fixture; the viewer
// never encodes. libheif 1.15's AV1 plugin keeps the reference to a packet dav1d refuses (an
// empty one, from a damaged file): 40 bytes a file, theirs to free. The rule names the
// library, as its frames give the unwinder no way past them.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\nleak:libxml2.so\nleak:libx265.so\nleak:libdav1d.so\n";
}
