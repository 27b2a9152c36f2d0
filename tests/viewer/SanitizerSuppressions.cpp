// What the sanitizers are told about the libraries under the text layout and drawing.
//
// Fontconfig keeps its process-wide cache for ever: not a leak of ours.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\n";
}

// Pango starts fontconfig on a thread of its own and cairo, HarfBuzz and GLib keep caches of
// their own behind their locks; none of them is built for ThreadSanitizer, which cannot see
// those locks and reports their accesses as races. Races in the viewer are still reported.
extern "C" const char* __tsan_default_suppressions()
{
	return "race:libfontconfig.so\nrace:libcairo.so\nrace:libharfbuzz.so\nrace:libglib-2.0.so\n"
		   "race:libpango-1.0.so\nrace:libpangocairo-1.0.so\nrace:libpangoft2-1.0.so\n";
}
