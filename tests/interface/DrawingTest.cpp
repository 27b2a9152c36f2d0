// Drawing: DrawBitmap at 0.25, 1 and 3 on fixtures drawn in code, shrinking without aliasing,
// only the destination touched, the same pixels whatever was there before, the backdrop beyond the bitmap, bad
// rectangles, the primitives and text the widgets draw with, and bitmaps drawn ahead of need.
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include "graphics/Bitmap.h"
#include "interface/DrawingAhead.h"
#include "KitFixture.h"

namespace {

constexpr uint32 kBackdrop = 0xff808080u;

// A view that draws whatever the test gives it.
class CanvasView : public BView {
public:
	explicit CanvasView(BRect frame) : BView(frame, "canvas", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {}
	void Draw(BRect update) override
	{
		if (drawer)
			drawer(this, update);
	}
	std::function<void(BView*, BRect)> drawer;
};

// A bitmap of square blocks, each a colour of its own (0xffRRGGBB): block (i, j) has red 40 i
// and green 40 j, blue 200.
std::unique_ptr<BBitmap> Blocks(int32 blocks, int32 side, color_space space = B_RGB32,
	uint8 alpha = 255)
{
	auto b = std::make_unique<BBitmap>(BRect(0, 0, blocks * side - 1, blocks * side - 1), space);
	for (int32 y = 0; y < blocks * side; y++) {
		auto* row = reinterpret_cast<uint32*>(static_cast<uint8*>(b->Bits()) + y * b->BytesPerRow());
		for (int32 x = 0; x < blocks * side; x++)
			row[x] = (uint32(alpha) << 24) | (uint32(40 * (x / side)) << 16) | (uint32(40 * (y / side)) << 8) | 200;
	}
	return b;
}

uint32 BlockColour(int32 i, int32 j)
{
	return 0xff000000u | (uint32(40 * i) << 16) | (uint32(40 * j) << 8) | 200;
}

class DrawingTest : public KitTest {
protected:
	void Open(BRect frame = BRect(0, 0, 199, 199))
	{
		fWindow = new RecordingWindow(frame);
		fCanvas = new CanvasView(fWindow->Bounds());
		fCanvas->SetViewColor(255, 0, 0);
		fWindow->AddChild(fCanvas);
	}
	// Draws with `drawer` once the window shows, and returns what the screen shows.
	gptest::Pixels DrawWith(std::function<void(BView*, BRect)> drawer)
	{
		{
			Locked hold(fWindow);
			fCanvas->drawer = std::move(drawer);
			fCanvas->Invalidate();
		}
		if (fWindow->IsHidden())
			fWindow->Show();
		gptest::settle();
		return gptest::WindowPixels(fWindow);
	}
	void TearDown() override
	{
		if (fWindow != nullptr)
			QuitWindow(fWindow);
		KitTest::TearDown();
	}

	RecordingWindow* fWindow = nullptr;
	CanvasView* fCanvas = nullptr;
};

TEST_F(DrawingTest, FactorsOneThreeAndAQuarterKeepEveryBlocksColour)
{
	Open();
	struct Case {
		float factor;
		int32 side;  // pixels a block covers in the bitmap
	} cases[] = {{1.0f, 8}, {3.0f, 4}, {0.25f, 16}};
	for (const Case& c : cases) {
		std::shared_ptr<BBitmap> bitmap = Blocks(4, c.side);
		gptest::Pixels p = DrawWith([&](BView* v, BRect update) {
			BRect source(update.left / c.factor, update.top / c.factor, update.right / c.factor,
				update.bottom / c.factor);
			v->DrawBitmap(bitmap.get(), source, update);
		});
		int32 shown = int32(4 * c.side * c.factor);  // the drawn block grid, in pixels
		int32 block = shown / 4;
		for (int32 j = 0; j < 4; j++)
			for (int32 i = 0; i < 4; i++) {
				int32 cx = i * block + block / 2, cy = j * block + block / 2;
				EXPECT_EQ(p.At(cx, cy), BlockColour(i, j)) << "factor " << c.factor << " block " << i << "," << j;
			}
		// Beyond the picture the backdrop shows, never the view colour.
		EXPECT_EQ(p.At(shown + 2, 5), kBackdrop) << "factor " << c.factor;
		EXPECT_EQ(p.At(5, shown + 2), kBackdrop) << "factor " << c.factor;
		if (c.factor == 1.0f) {
			EXPECT_EQ(p.At(shown - 1, shown - 1), BlockColour(3, 3));
		}
		EXPECT_TRUE(gptest::MatchesGolden(p, "interface", "blocks-" + std::to_string(int(c.factor * 100)), 1));
	}
}

TEST_F(DrawingTest, AShrunkCheckerboardIsAnEvenGreyAtAnyFactor)
{
	// Black and white pixels in turn: any sampling that skips pixels shows bands or moire. The
	// true mean under a pixel that spans a fractional number of squares strays from 127.5 by up
	// to a sixteenth of the range at 0.4.
	const int kLeeway = 16;
	auto board = std::make_unique<BBitmap>(BRect(0, 0, 499, 499), B_RGB32);
	for (int32 y = 0; y < 500; y++) {
		auto* row = reinterpret_cast<uint32*>(static_cast<uint8*>(board->Bits()) + y * board->BytesPerRow());
		for (int32 x = 0; x < 500; x++)
			row[x] = ((x + y) & 1) ? 0xffffffffu : 0xff000000u;
	}
	Open();
	for (float factor : {0.4f, 0.29f, 0.07f}) {
		gptest::Pixels p = DrawWith([&](BView* v, BRect update) {
			v->DrawBitmap(board.get(), BRect(update.left / factor, update.top / factor,
				update.right / factor, update.bottom / factor), update);
		});
		int32 uneven = 0;
		for (int32 y = 0; y < int32(500 * factor) - 1; y++)
			for (int32 x = 0; x < int32(500 * factor) - 1; x++)
				uneven += std::abs(int(p.ColorAt(x, y).green) - 128) > kLeeway;
		EXPECT_EQ(uneven, 0) << "factor " << factor;
	}
}

TEST_F(DrawingTest, OnlyTheDestinationChangesAndRedrawingGivesTheSamePixels)
{
	Open();
	std::shared_ptr<BBitmap> bitmap = Blocks(4, 10);
	// Half-transparent blocks go over the backdrop, so the view's colour never shows through.
	std::shared_ptr<BBitmap> glass = Blocks(4, 10, B_RGBA32, 128);
	auto draw = [&](BView* v, BRect) {
		v->DrawBitmap(bitmap.get(), BRect(5, 5, 34.5f, 34.5f), BRect(20, 30, 79, 89));
		v->DrawBitmap(glass.get(), glass->Bounds(), BRect(100, 100, 179, 179));
	};
	gptest::Pixels first = DrawWith(draw);
	EXPECT_EQ(first.At(19, 50), 0xffff0000u);  // the view colour, left of the destination
	EXPECT_EQ(first.At(80, 50), 0xffff0000u);
	EXPECT_EQ(first.At(50, 29), 0xffff0000u);
	EXPECT_NE(first.At(20, 30), 0xffff0000u);
	{
		Locked hold(fWindow);
		fCanvas->SetViewColor(0, 255, 0);
	}
	gptest::Pixels second = DrawWith(draw);
	for (int32 y = 30; y <= 89; y++)
		for (int32 x = 20; x <= 79; x++)
			ASSERT_EQ(first.At(x, y), second.At(x, y)) << x << ", " << y;
	for (int32 y = 100; y <= 179; y++)
		for (int32 x = 100; x <= 179; x++)
			ASSERT_EQ(first.At(x, y), second.At(x, y)) << x << ", " << y;
	rgb_color c = second.ColorAt(105, 105);  // block (0, 0) at half over the grey backdrop
	EXPECT_NEAR(c.red, 64, 2);
	EXPECT_NEAR(c.blue, 164, 2);
	EXPECT_EQ(c.green, c.red);
}

TEST_F(DrawingTest, PartialUpdatesMatchAFullDraw)
{
	Open();
	std::shared_ptr<BBitmap> bitmap = Blocks(8, 25);
	const float factor = 0.37f;
	auto draw = [&](BView* v, BRect update) {
		v->DrawBitmap(bitmap.get(), BRect(update.left / factor, update.top / factor,
			update.right / factor, update.bottom / factor), update);
	};
	gptest::Pixels full = DrawWith(draw);
	{
		Locked hold(fWindow);
		fCanvas->SetViewColor(B_TRANSPARENT_32_BIT);
		fCanvas->Invalidate(BRect(13, 17, 61, 70));
		fCanvas->Invalidate(BRect(40, 90, 120, 133));
	}
	gptest::settle();
	gptest::Pixels parts = gptest::WindowPixels(fWindow);
	int32 off = 0;
	for (size_t i = 0; i < full.data.size(); i++)
		off += full.data[i] != parts.data[i];
	EXPECT_EQ(off, 0);
}

TEST_F(DrawingTest, BadRectanglesAndFactorsDrawNothingAndNeverCrash)
{
	Open();
	std::shared_ptr<BBitmap> bitmap = Blocks(2, 4);
	const float nan = NAN, inf = INFINITY;
	BRect bad[][2] = {
		{BRect(nan, 0, 7, 7), BRect(0, 0, 99, 99)},
		{BRect(0, 0, 7, 7), BRect(0, 0, inf, 99)},
		{BRect(0, 0, 7, 7), BRect(50, 50, 10, 10)},
		{BRect(0, 0, -inf, 7), BRect(0, 0, 99, 99)},
		{BRect(0, 0, 7, 7), BRect(0, 0, nan, nan)},
		{BRect(0, 0, 1e-30f, 1e-30f), BRect(0, 0, 99, 99)},
	};
	gptest::Pixels p = DrawWith([&](BView* v, BRect) {
		for (auto& pair : bad)
			v->DrawBitmap(bitmap.get(), pair[0], pair[1]);
		v->DrawBitmap(nullptr, BRect(0, 0, 9, 9));
		v->FillRect(BRect(nan, 0, 10, 10));
		v->StrokeLine(BPoint(inf, 0), BPoint(0, nan));
		v->DrawString("x", BPoint(nan, 10));
	});
	// Only the factor too large to sample drew its destination, as the backdrop.
	EXPECT_EQ(p.At(150, 150), 0xffff0000u);
	EXPECT_EQ(p.At(20, 20), kBackdrop);
	{
		Locked hold(fWindow);
		fCanvas->ResizeTo(nan, -inf);
		fCanvas->ScrollTo(inf, nan);
		fCanvas->Invalidate(BRect(nan, nan, inf, inf));
	}
	gptest::settle();
}

TEST_F(DrawingTest, PrimitivesAndTextLandOnTheirPixels)
{
	Open(BRect(0, 0, 119, 59));
	float width = 0;
	font_height h{};
	gptest::Pixels p = DrawWith([&](BView* v, BRect) {
		v->SetHighColor(0, 0, 0);
		v->FillRect(BRect(2, 2, 11, 11));     // ten pixels both ways, ends included
		v->StrokeRect(BRect(20, 2, 29, 11));
		v->StrokeLine(BPoint(40, 5), BPoint(49, 5));
		v->SetHighColor(0, 0, 255);
		v->DrawString("Åbn", BPoint(60, 40));
		width = v->StringWidth("Åbn");
		v->GetFontHeight(&h);
	});
	EXPECT_EQ(p.At(2, 2), 0xff000000u);
	EXPECT_EQ(p.At(11, 11), 0xff000000u);
	EXPECT_EQ(p.At(12, 12), 0xffff0000u);
	EXPECT_EQ(p.At(20, 6), 0xff000000u);
	EXPECT_EQ(p.At(29, 6), 0xff000000u);
	EXPECT_EQ(p.At(24, 6), 0xffff0000u);  // a stroked rectangle is hollow
	EXPECT_EQ(p.At(40, 5), 0xff000000u);
	EXPECT_EQ(p.At(49, 5), 0xff000000u);
	EXPECT_EQ(p.At(45, 6), 0xffff0000u);
	EXPECT_GT(h.ascent, 5);
	EXPECT_GT(h.descent, 0);
	EXPECT_GT(width, 10);
	EXPECT_LT(width, 60);
	int32 ink = 0, above = 0;
	for (int32 y = 0; y < p.height; y++)
		for (int32 x = 55; x < p.width; x++) {
			rgb_color c = p.ColorAt(x, y);
			bool blue = c.blue > 128 && c.red < 128;
			ink += blue;
			above += blue && (y < 40 - h.ascent - 2 || y > 40 + h.descent + 2 || x < 59 || x > 60 + width + 1);
		}
	EXPECT_GT(ink, 20);
	EXPECT_EQ(above, 0);  // all of the text lies in its line box
}

}  // namespace

// Drawing ahead: a bitmap drawn for the canvas on another thread, then drawn by the canvas.
class DrawingAheadTest : public DrawingTest {
protected:
	// What the canvas's Draw draws: `bitmap` at `factor`, mapped as a picture viewer maps it.
	static void DrawAt(BView* v, BRect update, const BBitmap* bitmap, float factor)
	{
		v->DrawBitmap(bitmap, BRect(update.left / factor, update.top / factor,
			update.right / factor, update.bottom / factor), update);
	}
	// Draws `bitmap` ahead for the canvas as it stands, on a thread of its own.
	void DrawAhead(const BBitmap* bitmap, float factor)
	{
		std::unique_ptr<BDrawingAhead> drawing;
		{
			Locked hold(fWindow);
			BRect update = fCanvas->WholeUpdateRect();
			ASSERT_TRUE(update.IsValid());
			drawing = fCanvas->BeginDrawingAhead(bitmap, BRect(update.left / factor,
				update.top / factor, update.right / factor, update.bottom / factor), update);
		}
		ASSERT_TRUE(drawing);
		bool drawn = false;
		std::thread([&] { drawn = drawing->Draw(); }).join();
		ASSERT_TRUE(drawn);
		Locked hold(fWindow);
		fCanvas->FinishDrawingAhead(std::move(drawing));
	}
	// The canvas draws `bitmap` at `factor` from now on, all of it at once.
	gptest::Pixels Show(const BBitmap* bitmap, float factor)
	{
		return DrawWith([=](BView* v, BRect update) { DrawAt(v, update, bitmap, factor); });
	}
};

TEST_F(DrawingAheadTest, ShowsThePixelsADrawingThenWouldShow)
{
	// At 1 the pixels are copied, below it they are averaged, above it interpolated; scrolled
	// views move the mapping by whole pixels.
	struct Case {
		float factor;
		BPoint scrolled;
	} cases[] = {{1.0f, BPoint(0, 0)}, {0.37f, BPoint(0, 0)}, {0.94f, BPoint(3, 5)},
		{2.5f, BPoint(10, 4)}, {1.0f, BPoint(7, 0)}};
	Open();
	std::unique_ptr<BBitmap> next = Blocks(8, 30);
	std::unique_ptr<BBitmap> glass = Blocks(8, 30, B_RGBA32, 100);
	std::unique_ptr<BBitmap> shown = Blocks(3, 50);
	for (const Case& c : cases) {
		for (const BBitmap* bitmap : {next.get(), glass.get()}) {
			{
				Locked hold(fWindow);
				fCanvas->ScrollTo(c.scrolled);
			}
			gptest::Pixels direct = Show(bitmap, c.factor);
			Show(shown.get(), 1.0f);
			DrawAhead(bitmap, c.factor);
			gptest::Pixels ahead = Show(bitmap, c.factor);
			int32 off = 0;
			for (size_t i = 0; i < direct.data.size(); i++)
				off += direct.data[i] != ahead.data[i];
			EXPECT_EQ(off, 0) << "factor " << c.factor << " scrolled " << c.scrolled.x << ", "
							  << c.scrolled.y << (bitmap == glass.get() ? " with alpha" : "");
			// The window's own picture holds it too (the display showed the drawing's copy):
			// a drawing outside an update shows the whole view from there.
			{
				Locked hold(fWindow);
				BPoint corner = fCanvas->Bounds().LeftTop();
				fCanvas->SetHighColor(0, 0, 0);
				fCanvas->StrokeLine(corner, corner);
			}
			gptest::settle();
			gptest::Pixels kept = gptest::WindowPixels(fWindow);
			off = 0;
			for (size_t i = 1; i < direct.data.size(); i++)
				off += direct.data[i] != kept.data[i];
			EXPECT_EQ(off, 0) << "kept, factor " << c.factor;
		}
	}
}

TEST_F(DrawingAheadTest, ServesOnlyTheDrawingItWasMadeFor)
{
	// The bitmap's pixels change after it was drawn ahead, so that the screen tells which
	// drawing it shows: the one made ahead (the old pixels) or a drawing done then (the new).
	const uint32 kNew = 0xff10e010u;
	struct Case {
		const char* meanwhile;
		std::function<void(BWindow*, BView*)> change;
		float factor;  // the canvas draws at this factor
		bool ahead;    // the drawing made ahead shows
	} cases[] = {
		{"nothing", [](BWindow*, BView*) {}, 0.5f, true},
		{"another factor", [](BWindow*, BView*) {}, 0.6f, false},
		{"the view scrolled", [](BWindow*, BView* v) { v->ScrollBy(0, 3); }, 0.5f, false},
		{"the window resized", [](BWindow* w, BView*) { w->ResizeBy(10, 0); }, 0.5f, false},
	};
	for (const Case& c : cases) {
		Open();
		std::unique_ptr<BBitmap> bitmap = Blocks(8, 30);
		std::unique_ptr<BBitmap> shown = Blocks(3, 50);
		Show(shown.get(), 1.0f);
		DrawAhead(bitmap.get(), 0.5f);
		{
			Locked hold(fWindow);
			c.change(fWindow, fCanvas);
		}
		auto* pixels = static_cast<uint32*>(bitmap->Bits());
		std::fill(pixels, pixels + bitmap->Length() / 4, kNew);
		bitmap->SetAttachment(nullptr);  // the scaling levels made of the old pixels
		gptest::Pixels p = Show(bitmap.get(), c.factor);
		EXPECT_EQ(p.At(40, 40) != kNew, c.ahead) << c.meanwhile;
		QuitWindow(fWindow);
		fWindow = nullptr;
		gptest::settle();
	}
	// A bitmap made where the one drawn ahead was, at the very address, is another bitmap.
	Open();
	alignas(BBitmap) unsigned char place[sizeof(BBitmap)];
	auto* bitmap = new (place) BBitmap(BRect(0, 0, 239, 239), B_RGB32);
	std::unique_ptr<BBitmap> shown = Blocks(3, 50);
	Show(shown.get(), 1.0f);
	DrawAhead(bitmap, 1.0f);
	bitmap->~BBitmap();
	auto* other = new (place) BBitmap(BRect(0, 0, 239, 239), B_RGB32);
	std::fill(static_cast<uint32*>(other->Bits()), static_cast<uint32*>(other->Bits()) + other->Length() / 4, kNew);
	EXPECT_EQ(Show(other, 1.0f).At(40, 40), kNew);
	{
		Locked hold(fWindow);
		fCanvas->drawer = nullptr;
	}
	other->~BBitmap();
}
