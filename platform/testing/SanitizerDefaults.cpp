// What the sanitizers are told about the libraries below the kits, for every test and fuzzer
// of the house (gp_add_test and gp_add_fuzzer link this unit into each). The runtimes look these
// two functions up by name at start; defining them is their documented way of taking rules
// without an environment variable. Everything of ours is still checked.

// Leaks the leak checker is told about, each a library's own and none growing per picture from
// our side: fontconfig keeps its configuration caches for the life of the process and frees
// them only in FcFini, which no program with running threads can call; libxml2 keeps the entity
// values librsvg leaves it; the HEVC encoder (x265) loses about a kilobyte each time a test makes
// its HEIC fixture (the viewer never encodes); libheif 1.15's AV1 plugin keeps the reference to a
// packet dav1d refuses (an empty one, from a damaged file), 40 bytes a file, theirs to free. Each
// rule names the library, as its frames give the unwinder no way past them. The libheif and
// libxml2 rules can go once those libraries free what they keep.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\nleak:libxml2.so\nleak:libx265.so\nleak:libdav1d.so\n";
}

// Pango starts fontconfig on a thread of its own and hands the result over through GLib's
// futex-based locks, and cairo, HarfBuzz and GLib keep caches behind locks of their own; none of
// them is built for ThreadSanitizer, which cannot see those locks and reports their accesses as
// races. The kit's own use of text is serialised by one lock (interface/TextLayout.cpp), and
// races in our code are still reported.
extern "C" const char* __tsan_default_suppressions()
{
	return "race:libfontconfig.so\nrace:libcairo.so\nrace:libharfbuzz.so\nrace:libglib-2.0.so\n"
		   "race:libpango-1.0.so\nrace:libpangocairo-1.0.so\nrace:libpangoft2-1.0.so\n";
}
