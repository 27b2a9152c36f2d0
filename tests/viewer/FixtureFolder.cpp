/*
 * Makes the entries of a test's scratch folder and reads their names back unsorted. A failed Add
 * is a non-fatal failure naming the leaf, so the test carries on without that entry.
 */
#include "FixtureFolder.h"

#include <cairo.h>
#include <dirent.h>

#include <cstring>

#include <gtest/gtest.h>

bool WritePicture(const std::string& path, int width, int height, unsigned colour)
{
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
	cairo_t* cr = cairo_create(surface);
	// Cairo takes fractions from 0 to 1: 0x3366cc becomes 0.2, 0.4, 0.8.
	cairo_set_source_rgb(cr, ((colour >> 16) & 0xff) / 255.0, ((colour >> 8) & 0xff) / 255.0,
		(colour & 0xff) / 255.0);
	cairo_paint(cr);
	cairo_destroy(cr);
	// Cairo keeps errors inside its objects, so a surface that could not be created also ends up
	// as false here.
	bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
	cairo_surface_destroy(surface);
	return ok;
}

void FixtureFolder::AddPicture(const std::string& leaf, int width, int height, unsigned colour)
{
	EXPECT_TRUE(WritePicture(*this / leaf, width, height, colour)) << leaf;
}

void FixtureFolder::AddText(const std::string& leaf, const std::string& text)
{
	EXPECT_TRUE(WriteFile(leaf, text)) << leaf;
}

void FixtureFolder::AddFolder(const std::string& leaf)
{
	EXPECT_TRUE(MakeFolder(leaf)) << leaf;
}

void FixtureFolder::AddFifo(const std::string& leaf)
{
	EXPECT_TRUE(MakeFifo(leaf)) << leaf;
}

void FixtureFolder::AddLink(const std::string& leaf, const std::string& target)
{
	EXPECT_TRUE(Link(target, leaf)) << leaf;
}

std::vector<std::string> FixtureFolder::OrderOf(const std::string& path)
{
	std::vector<std::string> names;
	DIR* dir = opendir(path.c_str());
	// A folder that cannot be opened gives the same empty list as an empty one.
	if (dir == nullptr)
		return names;
	while (struct dirent* entry = readdir(dir)) {
		if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
			names.push_back(entry->d_name);
	}
	closedir(dir);
	return names;
}
