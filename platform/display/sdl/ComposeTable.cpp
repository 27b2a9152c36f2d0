#include "display/sdl/ComposeTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "storage/FindDirectory.h"
#include "storage/Path.h"

namespace compose_table {

namespace {

constexpr mode_t kPrivateFolder = 0700;
constexpr const char* kTablePrefix = "table-";
// Far beyond any locale's table (the largest is about half a megabyte).
constexpr off_t kLargestTable = 16 << 20;

// One line of locale.alias or compose.dir as libX11 reads it: the fields end at a colon or at
// the line's end, each without its leading blanks. Lines without a colon have one field.
bool TwoFields(const std::string& line, std::string* first, std::string* second)
{
	size_t at = 0;
	std::string fields[2];
	int count = 0;
	while (count < 2) {
		while (at < line.size() && isspace(static_cast<unsigned char>(line[at])))
			at++;
		if (at >= line.size())
			break;
		size_t end = line.find(':', at);
		fields[count++] = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
		if (end == std::string::npos)
			break;
		at = end + 1;
	}
	if (count != 2)
		return false;
	*first = fields[0];
	*second = fields[1];
	return true;
}

// The second field of the line whose first is `name` (or the first of the one whose second
// is, `reverse`); empty when none is.
std::string Lookup(const std::string& file, const std::string& name, bool reverse)
{
	FILE* f = fopen(file.c_str(), "re");
	if (f == nullptr)
		return std::string();
	std::string found;
	char buffer[256];  // libX11 reads these files in lines of at most this much
	while (fgets(buffer, sizeof(buffer), f) != nullptr) {
		std::string line(buffer);
		if (!line.empty() && line.back() == '\n')
			line.pop_back();
		size_t first = 0;
		while (first < line.size() && isspace(static_cast<unsigned char>(line[first])))
			first++;
		if (first >= line.size() || line[first] == '#')
			continue;
		std::string from, to;
		if (!TwoFields(line, &from, &to))
			continue;
		if (reverse)
			std::swap(from, to);
		if (from == name) {
			found = to;
			break;
		}
	}
	fclose(f);
	return found;
}

// The name with everything after the language and territory in lower case and without '-':
// "en_US.UTF-8" becomes "en_US.utf8". libX11 tries it when the name itself has no alias.
std::string Normalized(const std::string& name)
{
	size_t tail = name.find_first_of(".@");
	std::string out = name.substr(0, tail);
	if (tail == std::string::npos)
		return out;
	for (size_t i = tail; i < name.size(); i++) {
		if (name[i] != '-')
			out += char(tolower(static_cast<unsigned char>(name[i])));
	}
	return out;
}

bool IsPrivateFolder(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()
		&& (st.st_mode & 022) == 0;
}

bool MakeFolder(const std::string& path)
{
	return (mkdir(path.c_str(), kPrivateFolder) == 0 || errno == EEXIST) && IsPrivateFolder(path);
}

// Names a version of a table: its path, file and last change.
std::string VersionName(const std::string& path, const struct stat& st)
{
	uint64_t hash = 14695981039346656037ull;
	auto mix = [&hash](const void* bytes, size_t size) {
		for (size_t i = 0; i < size; i++) {
			hash ^= static_cast<const unsigned char*>(bytes)[i];
			hash *= 1099511628211ull;
		}
	};
	mix(path.data(), path.size() + 1);
	uint64_t fields[] = {uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size),
		uint64_t(st.st_mtim.tv_sec), uint64_t(st.st_mtim.tv_nsec)};
	mix(fields, sizeof(fields));
	char name[40];
	snprintf(name, sizeof(name), "%s%016llx", kTablePrefix, static_cast<unsigned long long>(hash));
	return name;
}

bool ReadAll(int fd, off_t size, std::string* text)
{
	text->resize(size_t(size));
	size_t done = 0;
	while (done < text->size()) {
		ssize_t n = read(fd, &(*text)[done], text->size() - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		done += size_t(n);
	}
	return true;
}

bool WriteAll(int fd, const std::string& text)
{
	size_t done = 0;
	while (done < text.size()) {
		ssize_t n = write(fd, text.data() + done, text.size() - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		done += size_t(n);
	}
	return true;
}

// A shortened table kept earlier: the user's own file, which nobody else may write.
bool IsKept(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()
		&& (st.st_mode & 022) == 0;
}

// Writes the shortened `table` to `path` whole or not at all, and lets go of the versions
// kept before.
bool Keep(const std::string& folder, const std::string& path, const std::string& source)
{
	int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
	if (in < 0)
		return false;
	struct stat st;
	std::string table, shortened;
	bool read = fstat(in, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kLargestTable
		&& ReadAll(in, st.st_size, &table);
	close(in);
	if (!read || !Shorten(table, &shortened))
		return false;
	std::string temporary = path + ".XXXXXX";
	int out = mkostemp(&temporary[0], O_CLOEXEC);
	if (out < 0)
		return false;
	bool written = WriteAll(out, shortened);
	written = close(out) == 0 && written;
	if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
		unlink(temporary.c_str());
		return false;
	}
	std::string kept = path.substr(path.rfind('/') + 1);
	if (DIR* d = opendir(folder.c_str())) {
		while (dirent* e = readdir(d)) {
			if (strncmp(e->d_name, kTablePrefix, strlen(kTablePrefix)) == 0 && kept != e->d_name)
				unlinkat(dirfd(d), e->d_name, 0);
		}
		closedir(d);
	}
	return true;
}

}  // namespace

// libX11's reader (imLcPrs.c) skips spaces and tabs between tokens, reads a '#' outside a
// string as a comment to the line's end, and a blank line as nothing. A backslash before a
// line's end joins two lines anywhere, even inside a token; such tables are left as they are.
bool Shorten(const std::string& table, std::string* shortened)
{
	std::string out;
	out.reserve(table.size() / 2);
	std::string line;
	bool inString = false, escaped = false, comment = false, blank = false;
	auto endLine = [&]() {
		while (!line.empty() && line.back() == ' ')
			line.pop_back();
		if (!line.empty()) {
			out += line;
			out += '\n';
		}
		line.clear();
		inString = escaped = comment = blank = false;
	};
	for (size_t i = 0; i < table.size(); i++) {
		char c = table[i];
		if (c == '\\' && i + 1 < table.size() && table[i + 1] == '\n')
			return false;
		if (c == '\n') {
			endLine();
			continue;
		}
		if (comment)
			continue;
		if (inString) {
			line += c;
			if (escaped)
				escaped = false;
			else if (c == '\\')
				escaped = true;
			else if (c == '"')
				inString = false;
			continue;
		}
		if (c == ' ' || c == '\t') {
			blank = !line.empty();
			continue;
		}
		if (c == '#') {
			comment = true;
			continue;
		}
		if (blank)
			line += ' ';
		blank = false;
		line += c;
		if (c == '"')
			inString = true;
	}
	endLine();
	*shortened = std::move(out);
	return true;
}

std::string LocaleTable(const std::string& localeFolder, const char* locale)
{
	if (locale == nullptr || locale[0] == '\0')
		return std::string();
	std::string name = locale;
	std::string aliases = localeFolder + "/locale.alias";
	std::string alias = Lookup(aliases, name, false);
	if (alias.empty()) {
		std::string normalized = Normalized(name);
		if (normalized != name)
			alias = Lookup(aliases, normalized, false);
	}
	if (!alias.empty())
		name = alias;
	std::string table = Lookup(localeFolder + "/compose.dir", name, true);
	if (table.empty())
		return std::string();
	if (table[0] != '/')
		table = localeFolder + "/" + table;
	return access(table.c_str(), R_OK) == 0 ? table : std::string();
}

// Without a cache libX11 reads the whole table at every start, half a megabyte for a UTF-8
// locale, one locked getc at a time: 10 to 20 ms of the display's start here. Its own cache
// serves only a user who is neither root nor running with other ids (ComposeCache.h); for the
// rest the table is kept here without its comments and padding, half its size, which libX11
// reads into the same tree in about two thirds of the time.
std::string Choose(const char* program, const std::string& localeFolder)
{
	if (program == nullptr || program[0] == '\0')
		return std::string();
	bool cached = geteuid() != 0 && getuid() == geteuid() && getgid() == getegid();
	if (cached || getenv("XCOMPOSEFILE") != nullptr || getenv("XLOCALEDIR") != nullptr)
		return std::string();
	if (const char* home = getenv("HOME"); home != nullptr
		&& access((std::string(home) + "/.XCompose").c_str(), R_OK) == 0)
		return std::string();
	const char* locale = setlocale(LC_CTYPE, nullptr);
	if (locale == nullptr || strpbrk(locale, ";=/") != nullptr)
		return std::string();
	std::string source = LocaleTable(localeFolder, locale);
	struct stat st;
	if (source.empty() || stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
		return std::string();
	BPath cache;
	if (find_directory(B_USER_CACHE_DIRECTORY, &cache, true) != B_OK)
		return std::string();
	std::string own = std::string(cache.Path()) + "/" + program;
	std::string folder = own + "/compose-table";
	if (!MakeFolder(own) || !MakeFolder(folder))
		return std::string();
	std::string path = folder + "/" + VersionName(source, st);
	if (!IsKept(path) && !Keep(folder, path, source))
		return std::string();
	setenv("XCOMPOSEFILE", path.c_str(), 0);
	return path;
}

}  // namespace compose_table
