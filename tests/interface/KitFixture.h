// Windows and views that record what reaches them, for the window kit's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Message.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "testing/RecordingWindow.h"
#include "testing/Testing.h"

using gptest::RecordingWindow;

// A view that records its keys, resizes and updates.
class RecordingView : public BView {
public:
	RecordingView(BRect frame, uint32 mode = B_FOLLOW_ALL_SIDES, uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS)
		: BView(frame, "recording", mode, flags)
	{
	}

	void KeyDown(const char* bytes, int32 numBytes) override
	{
		keys.push_back(std::string(bytes, numBytes));
		BView::KeyDown(bytes, numBytes);
	}
	void FrameResized(float w, float h) override { resizes.push_back(BPoint(w, h)); }
	void Draw(BRect update) override
	{
		updates.push_back(update);
		if (fill) {
			SetHighColor(fillColor);
			FillRect(update);
		}
	}
	void MouseDown(BPoint where) override { downs.push_back(where); }

	std::vector<std::string> keys;
	std::vector<BPoint> resizes;
	std::vector<BRect> updates;
	std::vector<BPoint> downs;
	bool fill = false;
	rgb_color fillColor = {255, 0, 0, 255};
};

// Locks a shown window for the scope.
class Locked {
public:
	explicit Locked(BWindow* w) : fWindow(w) { EXPECT_TRUE(w->Lock()); }
	~Locked()
	{
		if (fWindow != nullptr)
			fWindow->Unlock();
	}
	// Ends the window, whose lock goes with it.
	void Quit()
	{
		fWindow->Quit();
		fWindow = nullptr;
	}

private:
	BWindow* fWindow;
};

// Ends a window whatever its state.
inline void QuitWindow(BWindow* w)
{
	if (w->Lock())
		w->Quit();
}

class KitTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(gptest::UseHeadless());
		gptest::SetScreenSize(1024, 768);
	}
	void TearDown() override { gptest::settle(); }
};
