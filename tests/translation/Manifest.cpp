/*
 * Turns the corpus's manifest.csv into rows for the tests. ReadManifest asks CorpusDir for the
 * folder, then splits each line after the heading into fields; a row works out its orientation
 * from its notes only when asked. Nothing is cached, so every call reads the file again.
 */
#include "Manifest.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace {

// Splits one CSV line; quoted fields may hold commas and doubled quotes.
std::vector<std::string> split_csv(const std::string& line)
{
	std::vector<std::string> fields(1);
	bool quoted = false;
	for (size_t i = 0; i < line.size(); i++) {
		char c = line[i];
		// Must come before the plain quote test, which would toggle twice on a doubled quote and
		// drop it: "a ""b"", c" gives the one field a "b", c.
		if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
			fields.back() += '"';
			i++;
		} else if (c == '"') {
			quoted = !quoted;
		} else if (c == ',' && !quoted) {
			fields.emplace_back();
		} else {
			fields.back() += c;
		}
	}
	return fields;
}

int number_after(const std::string& text, const std::string& key)
{
	size_t at = text.find(key);
	if (at == std::string::npos)
		return 0;
	// atoi stops at the first non-digit; 0 also stands for a missing key.
	return atoi(text.c_str() + at + key.size());
}

}  // namespace

int ManifestRow::Orientation() const
{
	if (format != "JPEG" && format != "PNG" && format != "WEBP" && format != "TIFF")
		return 1;
	int n = number_after(notes, "EXIF Orientation=");
	if (n == 0)
		n = number_after(notes, "Orientation tag=");
	return n >= 1 && n <= 8 ? n : 1;
}

void ManifestRow::UprightSize(int* w, int* h) const
{
	bool swap = Orientation() >= 5;
	*w = swap ? height : width;
	*h = swap ? width : height;
}

std::string CorpusDir()
{
	struct stat st;
	std::string dir = GP_CORPUS_DIR;
	if (stat((dir + "/manifest.csv").c_str(), &st) != 0)
		return "";
	return dir;
}

std::vector<ManifestRow> ReadManifest()
{
	std::vector<ManifestRow> rows;
	std::string dir = CorpusDir();
	if (dir.empty())
		return rows;
	std::ifstream in(dir + "/manifest.csv");
	std::string line;
	std::getline(in, line);  // the column names
	while (std::getline(in, line)) {
		std::vector<std::string> f = split_csv(line);
		// Blank lines give one empty field and are skipped here.
		if (f.size() < 5)
			continue;
		ManifestRow row;
		row.path = f[0];
		row.format = f[1];
		row.width = atoi(f[2].c_str());
		row.height = atoi(f[3].c_str());
		row.valid = f[4] == "valid";
		row.notes = f.size() > 5 ? f[5] : "";
		rows.push_back(row);
	}
	return rows;
}
