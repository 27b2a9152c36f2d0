// Scratch folders of pictures drawn in code, mixed with what a real folder holds: subfolders,
// text files, a FIFO, symbolic links. Removed with everything in it afterwards.
#pragma once

#include <string>
#include <vector>

class FixtureFolder {
public:
	FixtureFolder();
	~FixtureFolder();
	FixtureFolder(const FixtureFolder&) = delete;
	FixtureFolder& operator=(const FixtureFolder&) = delete;

	const std::string& Path() const { return fPath; }
	std::string operator/(const std::string& leaf) const { return fPath + "/" + leaf; }

	// A PNG of `width` by `height` pixels of one colour (0xRRGGBB), drawn with cairo.
	void AddPicture(const std::string& leaf, int width, int height, unsigned colour = 0x3366cc);
	void AddText(const std::string& leaf, const std::string& text = "not a picture\n");
	void AddFolder(const std::string& leaf);
	void AddFifo(const std::string& leaf);
	void AddLink(const std::string& leaf, const std::string& target);

	// The leaf names in the order the folder itself yields them ("." and ".." left out).
	std::vector<std::string> Order() const { return OrderOf(fPath); }
	static std::vector<std::string> OrderOf(const std::string& path);

private:
	std::string fPath;
};

// Writes a one-colour PNG; false when it could not be written.
bool WritePicture(const std::string& path, int width, int height, unsigned colour);
