#include "FixtureFolder.h"

#include <cairo.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace {

int RemoveOne(const char* path, const struct stat*, int type, struct FTW*)
{
	if (type == FTW_DP || type == FTW_DNR)
		rmdir(path);
	else
		unlink(path);
	return 0;
}

}  // namespace

bool WritePicture(const std::string& path, int width, int height, unsigned colour)
{
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
	cairo_t* cr = cairo_create(surface);
	cairo_set_source_rgb(cr, ((colour >> 16) & 0xff) / 255.0, ((colour >> 8) & 0xff) / 255.0,
		(colour & 0xff) / 255.0);
	cairo_paint(cr);
	cairo_destroy(cr);
	bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
	cairo_surface_destroy(surface);
	return ok;
}

FixtureFolder::FixtureFolder()
{
	char pattern[] = "/tmp/gp-viewer-XXXXXX";
	char* made = mkdtemp(pattern);
	if (made == nullptr) {
		ADD_FAILURE() << "cannot make a scratch folder";
		return;
	}
	char* real = realpath(made, nullptr);
	fPath = real != nullptr ? real : made;
	free(real);
}

FixtureFolder::~FixtureFolder()
{
	if (!fPath.empty())
		nftw(fPath.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

void FixtureFolder::AddPicture(const std::string& leaf, int width, int height, unsigned colour)
{
	EXPECT_TRUE(WritePicture(*this / leaf, width, height, colour)) << leaf;
}

void FixtureFolder::AddText(const std::string& leaf, const std::string& text)
{
	int fd = open((*this / leaf).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	ASSERT_GE(fd, 0) << leaf;
	EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
	close(fd);
}

void FixtureFolder::AddFolder(const std::string& leaf)
{
	EXPECT_EQ(mkdir((*this / leaf).c_str(), 0755), 0) << leaf;
}

void FixtureFolder::AddFifo(const std::string& leaf)
{
	EXPECT_EQ(mkfifo((*this / leaf).c_str(), 0644), 0) << leaf;
}

void FixtureFolder::AddLink(const std::string& leaf, const std::string& target)
{
	EXPECT_EQ(symlink(target.c_str(), (*this / leaf).c_str()), 0) << leaf;
}

std::vector<std::string> FixtureFolder::OrderOf(const std::string& path)
{
	std::vector<std::string> names;
	DIR* dir = opendir(path.c_str());
	if (dir == nullptr)
		return names;
	while (struct dirent* entry = readdir(dir)) {
		if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
			names.push_back(entry->d_name);
	}
	closedir(dir);
	return names;
}
