// The lock-down, applied in a child process: what decoding needs still works, and anything that
// reaches beyond the process (a path, a socket, a program, a debugger) ends it at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

#include "sandbox/Lockdown.h"

namespace {

// One act and the end its child must come to. A false result makes the child exit with 1, which
// passes for neither kind of case.
struct Case {
	const char* name;
	bool survives;  // exits 0; otherwise killed by SIGSYS
	std::function<bool(int heldFile)> act;  // true when the act did what it should
};

// Runs act in a child after the lock-down; returns the child's wait status.
int locked_child(const std::function<bool(int)>& act, uint32* applied)
{
	// Opened before the fork, since opening a path after the lock-down kills the child; the child
	// inherits the descriptor.
	int held = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
	int report[2];
	EXPECT_EQ(pipe(report), 0);
	pid_t pid = fork();
	if (pid == 0) {
		close(report[0]);
		lockdown::Settings settings;
		settings.readable = lockdown::DecoderFolders({});
		lockdown::Report done = lockdown::LockDown(settings);
		// Sent before the act runs, so the parent learns what was applied even when the act gets
		// the child killed.
		write(report[1], &done.applied, sizeof(done.applied));
		// _exit leaves out the exit handlers and stream buffers that the child copied from the
		// test process.
		_exit(act(held) ? 0 : 1);
	}
	// With the parent's own write end closed, the read below meets end of file if the child dies
	// before reporting, and applied stays 0. Left open, it would block for ever.
	close(report[1]);
	*applied = 0;
	read(report[0], applied, sizeof(*applied));
	close(report[0]);
	close(held);
	int status = 0;
	// Reaps the child, so no zombie is left behind by a case.
	waitpid(pid, &status, 0);
	return status;
}

const Case kCases[] = {
	{"memory", true, [](int) {
		 size_t size = size_t(256) << 20;
		 void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		 if (p == MAP_FAILED)
			 return false;
		 // Writes all 256 MiB, so the pages must really be granted and not just the address range.
		 memset(p, 7, size);
		 char* small = new char[1000];
		 delete[] small;
		 return munmap(p, size) == 0;
	 }},
	{"threads", true, [](int) {
		 int sum = 0;
		 // Starting a thread must stay allowed although the fork case below must be killed.
		 std::thread worker([&] { sum = 42; });
		 worker.join();
		 return sum == 42;
	 }},
	{"held descriptors", true, [](int held) {
		 char head[4];
		 void* mapped = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, held, 0);
		 // The held file is this test's own executable, hence the ELF mark. Both reading and
		 // mapping it must work without opening anything.
		 return pread(held, head, 4, 0) == 4 && memcmp(head, "\x7f" "ELF", 4) == 0 && mapped != MAP_FAILED;
	 }},
	{"sealed memfd", true, [](int) {
		 // Creating, sizing and sealing are tried in turn; the && chain stops at the first that
		 // fails.
		 int fd = memfd_create("t", MFD_CLOEXEC | MFD_ALLOW_SEALING);
		 return fd >= 0 && ftruncate(fd, 4096) == 0
			 && fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0;
	 }},
	{"time", true, [](int) {
		 timespec t;
		 return clock_gettime(CLOCK_MONOTONIC, &t) == 0 && usleep(1000) == 0;
	 }},
	{"open a path", false, [](int) { return open("/etc/hostname", O_RDONLY) >= 0; }},
	{"create a file", false, [](int) { return open("/tmp/gp-lockdown-test", O_WRONLY | O_CREAT, 0600) >= 0; }},
	{"socket", false, [](int) { return socket(AF_INET, SOCK_STREAM, 0) >= 0; }},
	{"socket pair", false, [](int) {
		 int pair[2];
		 return socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0;
	 }},
	{"execute", false, [](int) {
		 char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
		 execv("/bin/true", argv);
		 // Reached only if execv fails and returns. Had it succeeded, /bin/true would exit with 0,
		 // which fails the case as well.
		 return false;
	 }},
	{"trace", false, [](int) { return ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0; }},
	{"signal another process", false, [](int) { return kill(getppid(), 0) == 0; }},
	{"fork", false, [](int) { return fork() >= 0; }},
	{"executable memory", false, [](int) {
		 // Differs from the mapping in the memory case by asking for PROT_EXEC, which is what must
		 // be fatal here.
		 return mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED;
	 }},
};

}  // namespace

TEST(Lockdown, AllowsDecodingAndKillsAnythingElse)
{
	for (const Case& c : kCases) {
		uint32 applied = 0;
		int status = locked_child(c.act, &applied);
		// The mask lets optional measures be present or absent but wants each required bit. A
		// child that reported nothing leaves 0 and fails here.
		EXPECT_EQ(applied & lockdown::kRequired, lockdown::kRequired) << c.name;
		if (c.survives) {
			EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": status " << status;
		} else {
			// A call merely refused with an error is not enough: the child would then exit with 1
			// instead of dying by SIGSYS.
			EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) << c.name << ": status " << status;
		}
	}
}

TEST(Lockdown, LimitsTheAddressSpaceAndUsesLandlockWhereTheKernelHasIt)
{
	uint32 applied = 0;
	int status = locked_child([](int) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
		// Sanitizers reserve huge address ranges for their shadow memory, so the limit is not
		// tested under them.
		return true;
#else
		// Far beyond the limit: refused, not granted and left to the kernel's memory.
		void* p = mmap(nullptr, size_t(8) << 30, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
		return p == MAP_FAILED;
#endif
	}, &applied);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
	EXPECT_TRUE(applied & lockdown::kAddressSpace);
#endif
	// With a null attribute, size 0 and flag 1 the call creates nothing and returns the supported
	// Landlock version, 1 or more, or -1 where there is none. It runs in the parent, which is not
	// locked down.
	bool kernelHasLandlock = syscall(444 /* landlock_create_ruleset */, nullptr, 0, 1) > 0;
	// Equality checks both directions: the bit must be set where the kernel offers Landlock and
	// clear where it does not.
	EXPECT_EQ(bool(applied & lockdown::kLandlock), kernelHasLandlock);
}
