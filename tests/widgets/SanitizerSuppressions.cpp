// What ThreadSanitizer is told about the libraries under the text layout and drawing: Pango
// starts fontconfig on a thread of its own and cairo, HarfBuzz and GLib keep caches behind
// locks of their own; none of them is built for the sanitizer, which cannot see those locks and
// reports their accesses as races. Races in our own code are still reported. Weak, so that a
// program-wide list (the test library's, should it get one) takes precedence.
extern "C" __attribute__((weak)) const char* __tsan_default_suppressions()
{
	return "race:libfontconfig.so\nrace:libcairo.so\nrace:libharfbuzz.so\nrace:libglib-2.0.so\n"
		   "race:libpango-1.0.so\nrace:libpangocairo-1.0.so\nrace:libpangoft2-1.0.so\n";
}
