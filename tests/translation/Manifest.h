// The rows of the shared corpus's manifest.csv.
#pragma once

#include <string>
#include <vector>

struct ManifestRow {
	std::string path;    // relative to the corpus folder
	std::string format;  // PNG, JPEG, ...
	int width = 0, height = 0;
	bool valid = false;
	std::string notes;

	bool Optional() const { return notes.find("[optional]") != std::string::npos; }
	// The orientation the notes give (EXIF or the TIFF tag), 1 when none.
	int Orientation() const;
	// The size a viewer shows: the stored size, turned for orientations 5..8.
	void UprightSize(int* width, int* height) const;
};

// The corpus folder, or an empty string when it is absent.
std::string CorpusDir();
// Every row; empty when the corpus is absent.
std::vector<ManifestRow> ReadManifest();
