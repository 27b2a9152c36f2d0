/*
 * Runs the MIME lookup on the same refs from several threads and compares the answers with those
 * of one thread. The single-threaded pass comes first and sets the expected types.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "storage/Directory.h"
#include "storage/MimeType.h"
#include "testing/TempFolder.h"

namespace {

// The open panel's thread asks for types while the application's thread may do the same.
TEST(MimeTypeThreadsTest, ConcurrentLookupsAgreeWithASingleThread)
{
	gptest::TempFolder tmp;
	ASSERT_TRUE(tmp.Ok());
	const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
	// Names and contents disagree on purpose, so a lookup that went by the extension would give
	// other types.
	for (int i = 0; i < 30; i++) {
		ASSERT_TRUE(tmp.WriteFile("p" + std::to_string(i) + ".txt", png));
		ASSERT_TRUE(tmp.WriteFile("t" + std::to_string(i) + ".png", "plain words\n"));
	}
	ASSERT_TRUE(tmp.MakeFifo("fifo"));
	ASSERT_TRUE(tmp.MakeFolder("sub"));

	std::vector<entry_ref> refs;
	BDirectory dir(tmp.Path().c_str());
	entry_ref ref;
	while (dir.GetNextRef(&ref) == B_OK)
		refs.push_back(ref);
	std::vector<std::string> expected(refs.size());
	for (size_t i = 0; i < refs.size(); i++)
		ASSERT_EQ(get_entry_mime_type(refs[i], &expected[i]), B_OK);

	constexpr int kThreads = 4;
	// The rows get their full size before any thread starts. Each thread writes to its own row, so
	// the results need no lock.
	std::vector<std::vector<std::string>> seen(kThreads, std::vector<std::string>(refs.size()));
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++) {
		// The thread number is copied because the loop changes it; the rest is shared by reference
		// and outlives the joins below.
		threads.emplace_back([&, t] {
			for (size_t i = 0; i < refs.size(); i++)
				get_entry_mime_type(refs[i], &seen[t][i]);
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	for (int t = 0; t < kThreads; t++)
		EXPECT_EQ(seen[t], expected) << "thread " << t;
}

}  // namespace
