#include "interface/TextLayout.h"

#include <pango/pangocairo.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace text_layout {

namespace {

// Fontconfig's caches and Pango's shaping are shared by every font map of the process; one
// lock for all text keeps them consistent (text is a small part of any update).
std::mutex gTextLock;

// One font map and context for the whole process, used under the lock: Pango's objects are
// not thread-safe but belong to no thread, and a font map of its own for every thread would
// match and load the fonts again in each.
struct SharedText {
	PangoFontMap* fontMap = nullptr;
	PangoContext* context = nullptr;
	PangoLayout* layout = nullptr;
	std::map<std::pair<std::string, float>, font_height> metrics;

	SharedText()
	{
		fontMap = pango_cairo_font_map_new();
		context = pango_font_map_create_context(fontMap);
		// Metrics unhinted, so a width measured here is the width drawn at any position.
		cairo_font_options_t* options = cairo_font_options_create();
		cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
		cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
		pango_cairo_context_set_font_options(context, options);
		cairo_font_options_destroy(options);
		layout = pango_layout_new(context);
	}
};

// Made on first use and kept for the life of the process (threads may still draw text while
// it ends). Called with the lock held.
SharedText& Local()
{
	static SharedText* t = new SharedText();
	return *t;
}

PangoFontDescription* Describe(const BFont& font)
{
	PangoFontDescription* d = pango_font_description_new();
	pango_font_description_set_family(d, font.Family());
	pango_font_description_set_absolute_size(d, double(font.Size()) * PANGO_SCALE);
	return d;
}

int32 SafeLength(const char* text, int32 length)
{
	if (text == nullptr)
		return 0;
	int32 n = int32(strnlen(text, length < 0 ? INT32_MAX : size_t(length)));
	return n;
}

void SetText(SharedText& t, const BFont& font, const char* text, int32 length)
{
	PangoFontDescription* d = Describe(font);
	pango_layout_set_font_description(t.layout, d);
	pango_font_description_free(d);
	// Invalid UTF-8 is shown with replacement marks rather than dropped whole.
	gchar* valid = g_utf8_make_valid(text, length);
	pango_layout_set_text(t.layout, valid, -1);
	g_free(valid);
}

}  // namespace

font_height Metrics(const BFont& font)
{
	std::lock_guard<std::mutex> hold(gTextLock);
	SharedText& t = Local();
	auto key = std::make_pair(std::string(font.Family()), font.Size());
	auto it = t.metrics.find(key);
	if (it != t.metrics.end())
		return it->second;
	PangoFontDescription* d = Describe(font);
	PangoFontMetrics* m = pango_context_get_metrics(t.context, d, nullptr);
	font_height h;
	h.ascent = float(pango_font_metrics_get_ascent(m)) / PANGO_SCALE;
	h.descent = float(pango_font_metrics_get_descent(m)) / PANGO_SCALE;
	float height = float(pango_font_metrics_get_height(m)) / PANGO_SCALE;
	h.leading = std::max(0.0f, height - h.ascent - h.descent);
	pango_font_metrics_unref(m);
	pango_font_description_free(d);
	t.metrics[key] = h;
	return h;
}

float Width(const BFont& font, const char* text, int32 length)
{
	length = SafeLength(text, length);
	if (length == 0)
		return 0;
	std::lock_guard<std::mutex> hold(gTextLock);
	SharedText& t = Local();
	SetText(t, font, text, length);
	PangoRectangle logical;
	pango_layout_get_extents(t.layout, nullptr, &logical);
	return float(logical.width) / PANGO_SCALE;
}

float Draw(cairo_t* cr, const BFont& font, const char* text, int32 length, double x, double baseline,
	rgb_color color)
{
	length = SafeLength(text, length);
	if (length == 0)
		return 0;
	std::lock_guard<std::mutex> hold(gTextLock);
	SharedText& t = Local();
	pango_cairo_update_context(cr, t.context);
	pango_layout_context_changed(t.layout);
	SetText(t, font, text, length);
	PangoRectangle logical;
	pango_layout_get_extents(t.layout, nullptr, &logical);
	double ascent = double(pango_layout_get_baseline(t.layout)) / PANGO_SCALE;
	cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
		color.alpha / 255.0);
	cairo_move_to(cr, x, baseline - ascent);
	pango_cairo_show_layout(cr, t.layout);
	return float(logical.width) / PANGO_SCALE;
}

void WarmUp()
{
	// Fontconfig's first start (its configuration and caches) and the first font's loading
	// take tens of milliseconds: they run while the program reads its first picture.
	static std::once_flag once;
	std::call_once(once, [] {
		std::thread([] {
			BFont font;
			Metrics(font);
			Width(font, "File", -1);
		}).detach();
	});
}

}  // namespace text_layout
