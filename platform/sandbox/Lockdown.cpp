#include "sandbox/Lockdown.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GP_SANITIZED 1
#endif
#endif

namespace lockdown {

namespace {

// ---- Landlock, spoken through its system calls (the C library has no wrappers) ----

// The rights each version of Landlock knows; the ruleset handles all the kernel knows, so
// that anything not granted below is refused.
constexpr uint64_t kFsRightsV1 = (1ULL << 13) - 1;  // execute .. make_sym
constexpr uint64_t kFsRefer = 1ULL << 13;            // version 2
constexpr uint64_t kFsTruncate = 1ULL << 14;         // version 3
constexpr uint64_t kFsIoctlDev = 1ULL << 15;         // version 5
constexpr uint64_t kNetBindConnectTcp = 3;           // version 4
constexpr uint64_t kScopeAbstractSocketAndSignal = 3;  // version 6
constexpr uint64_t kReadFile = 1ULL << 2, kReadDir = 1ULL << 3;

// As the kernel reads it; a kernel of an older version is given only the fields it knows.
struct RulesetAttributes {
	uint64_t handledFs;
	uint64_t handledNet;
	uint64_t scoped;
};

struct __attribute__((packed)) PathBeneath {
	uint64_t allowed;
	int32_t parent;
};

int landlock_abi()
{
	long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
	return abi > 0 ? int(abi) : 0;
}

// Reading beneath the given folders and nothing else of the file system; no TCP, no abstract
// sockets or signals beyond the helper itself where the kernel knows those. True when enforced.
bool restrict_files(const std::vector<std::string>& readable, int abi)
{
	RulesetAttributes attributes{kFsRightsV1, 0, 0};
	size_t size = sizeof(uint64_t);
	if (abi >= 2)
		attributes.handledFs |= kFsRefer;
	if (abi >= 3)
		attributes.handledFs |= kFsTruncate;
	if (abi >= 4) {
		attributes.handledNet = kNetBindConnectTcp;
		size = 2 * sizeof(uint64_t);
	}
	if (abi >= 5)
		attributes.handledFs |= kFsIoctlDev;
	if (abi >= 6) {
		attributes.scoped = kScopeAbstractSocketAndSignal;
		size = sizeof(RulesetAttributes);
	}
	int ruleset = int(syscall(SYS_landlock_create_ruleset, &attributes, size, 0));
	if (ruleset < 0)
		return false;
	for (const std::string& folder : readable) {
		int fd = open(folder.c_str(), O_PATH | O_CLOEXEC | O_DIRECTORY);
		if (fd < 0)
			continue;
		PathBeneath rule{kReadFile | kReadDir, fd};
		syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
		close(fd);
	}
	bool enforced = syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
	close(ruleset);
	return enforced;
}

// ---- The seccomp filter ----

bool allow(scmp_filter_ctx filter, const char* name)
{
	int number = seccomp_syscall_resolve_name(name);
	// A call this architecture does not have needs no rule.
	return number == __NR_SCMP_ERROR || seccomp_rule_add(filter, SCMP_ACT_ALLOW, number, 0) == 0;
}

bool allow_if(scmp_filter_ctx filter, const char* name, scmp_arg_cmp condition)
{
	int number = seccomp_syscall_resolve_name(name);
	return number == __NR_SCMP_ERROR || seccomp_rule_add(filter, SCMP_ACT_ALLOW, number, 1, condition) == 0;
}

bool refuse(scmp_filter_ctx filter, const char* name, int error)
{
	int number = seccomp_syscall_resolve_name(name);
	return number == __NR_SCMP_ERROR || seccomp_rule_add(filter, SCMP_ACT_ERRNO(error), number, 0) == 0;
}

// Everything decoding needs, and nothing that reaches beyond the helper's own memory and the
// descriptors it already holds.
constexpr const char* kAllowed[] = {
	// memory
	"brk", "munmap", "mremap", "madvise", "membarrier",
	// threads (the JPEG bands, libjxl's and dav1d's workers) and signals within the helper
	"set_robust_list", "rseq", "futex", "futex_waitv", "sched_yield", "sched_getaffinity",
	"gettid", "getpid", "exit", "exit_group", "rt_sigprocmask", "rt_sigaction", "rt_sigreturn",
	"sigaltstack", "restart_syscall",
	// descriptors already held: the picture file, memfds, the socket pair, standard error
	"read", "pread64", "readv", "preadv", "preadv2", "lseek", "fstat", "close", "fcntl",
	"write", "writev", "memfd_create", "ftruncate", "fallocate", "sendmsg", "recvmsg",
	// whether a path exists, which fontconfig asks of a font file it matched before it hands it
	// out (the face itself was opened before the lock); no data of it
	"access", "faccessat", "faccessat2",
	// the machine's memory size (the C library's qsort asks), time and randomness
	"sysinfo", "clock_gettime", "clock_getres", "gettimeofday", "time", "nanosleep", "clock_nanosleep",
	"getrandom",
};

bool add_rules(scmp_filter_ctx filter)
{
	for (const char* name : kAllowed) {
		if (!allow(filter, name))
			return false;
	}
	bool ok = true;
	// Memory, but never newly executable: the code the helper runs was all loaded before.
	ok = ok && allow_if(filter, "mmap", SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
	ok = ok && allow_if(filter, "mprotect", SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
	// Threads only: a clone that makes a process is refused by the default below.
	ok = ok && allow_if(filter, "clone", SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
	// clone3 passes its flags in memory, which a filter cannot read; the C library then falls
	// back to clone.
	ok = ok && refuse(filter, "clone3", ENOSYS);
	// The C library's fstat, on a descriptor.
	ok = ok && allow_if(filter, "newfstatat", SCMP_A3(SCMP_CMP_EQ, AT_EMPTY_PATH));
	// Signals to the helper's own threads (abort, a thread pool's wake-ups), nowhere else.
	ok = ok && allow_if(filter, "tgkill", SCMP_A0(SCMP_CMP_EQ, uint64_t(getpid())));
	// A library asking whether standard error is a terminal is told no, not killed.
	ok = ok && refuse(filter, "ioctl", ENOTTY);
	// Naming its own threads.
	ok = ok && allow_if(filter, "prctl", SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME));
	// A decode ahead of need lowers its own thread's priority (who 0 is the calling thread);
	// raising it again is the kernel's to refuse.
	for (const char* name : {"getpriority", "setpriority"}) {
		int number = seccomp_syscall_resolve_name(name);
		ok = ok && number != __NR_SCMP_ERROR
			&& seccomp_rule_add(filter, SCMP_ACT_ALLOW, number, 2, SCMP_A0(SCMP_CMP_EQ, PRIO_PROCESS),
				   SCMP_A1(SCMP_CMP_EQ, 0)) == 0;
	}
#ifdef GP_SANITIZED
	// The sanitizers' runtime probes whether memory is readable by writing it into a pipe of
	// its own (when a thread starts, among others). Sanitizer builds only.
	ok = ok && allow(filter, "pipe") && allow(filter, "pipe2");
#endif
	return ok;
}

bool install_filter()
{
	// Anything not named above (open, socket, connect, execve, ptrace, kill, ...) ends the
	// whole process at once, whichever thread asked.
	scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
	if (filter == nullptr)
		return false;
	// Every thread of the helper, not only the caller.
	bool ok = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) == 0 && add_rules(filter)
		&& seccomp_load(filter) == 0;
	seccomp_release(filter);
	return ok;
}

}  // namespace

Report LockDown(const Settings& settings)
{
	Report report;
#ifndef GP_SANITIZED
	rlimit limit{settings.addressSpace, settings.addressSpace};
	if (setrlimit(RLIMIT_AS, &limit) == 0)
		report.applied |= kAddressSpace;
#endif
	if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
		return report;
	report.applied |= kNoNewPrivileges;
	report.landlockAbi = uint32(landlock_abi());
	if (report.landlockAbi > 0 && restrict_files(settings.readable, int(report.landlockAbi)))
		report.applied |= kLandlock;
	if (install_filter())
		report.applied |= kSeccomp;
	return report;
}

std::vector<std::string> DecoderFolders(const std::vector<std::string>& modules)
{
	std::vector<std::string> folders = {"/etc/fonts", "/usr/share/fonts", "/usr/local/share/fonts",
		"/var/cache/fontconfig", "/usr/share/fontconfig"};
	const char* home = getenv("HOME");
	const char* dataHome = getenv("XDG_DATA_HOME");
	const char* cacheHome = getenv("XDG_CACHE_HOME");
	if (dataHome != nullptr && dataHome[0] == '/')
		folders.push_back(std::string(dataHome) + "/fonts");
	else if (home != nullptr && home[0] == '/')
		folders.push_back(std::string(home) + "/.local/share/fonts");
	if (cacheHome != nullptr && cacheHome[0] == '/')
		folders.push_back(std::string(cacheHome) + "/fontconfig");
	else if (home != nullptr && home[0] == '/')
		folders.push_back(std::string(home) + "/.cache/fontconfig");
	if (home != nullptr && home[0] == '/')
		folders.push_back(std::string(home) + "/.fonts");
	folders.insert(folders.end(), modules.begin(), modules.end());
	return folders;
}

}  // namespace lockdown
