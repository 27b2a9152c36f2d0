// Scratch folders of pictures drawn in code, mixed with what a real folder holds: subfolders,
// text files, a FIFO, symbolic links. Removed with everything in it afterwards. Each Add fails
// the running test when the entry cannot be made.
#pragma once

#include <string>
#include <vector>

#include "testing/TempFolder.h"

class FixtureFolder : public gptest::TempFolder {
public:
	FixtureFolder() : gptest::TempFolder("viewer") {}

	// A PNG of `width` by `height` pixels of one colour (0xRRGGBB), drawn with cairo.
	void AddPicture(const std::string& leaf, int width, int height, unsigned colour = 0x3366cc);
	void AddText(const std::string& leaf, const std::string& text = "not a picture\n");
	void AddFolder(const std::string& leaf);
	void AddFifo(const std::string& leaf);
	void AddLink(const std::string& leaf, const std::string& target);

	// The leaf names in the order the folder itself yields them ("." and ".." left out).
	std::vector<std::string> Order() const { return OrderOf(Path()); }
	static std::vector<std::string> OrderOf(const std::string& path);
};

// Writes a one-colour PNG; false when it could not be written.
bool WritePicture(const std::string& path, int width, int height, unsigned colour);
