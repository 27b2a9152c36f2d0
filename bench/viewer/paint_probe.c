/* Measures a picture viewer as its user sees it, on an X server without a window manager:
 * the time from its start to its first picture on screen, then, for each key press, the time
 * to the next picture on screen, and its peak memory.
 *
 *   paint_probe -c RRGGBB[,RRGGBB...] [-k KEYSYM] [-t TOLERANCE] [-w SECONDS] [-p MS] -- COMMAND ARGS...
 *
 * The pictures are tinted: the first colour is the first picture's, each further colour the
 * picture one key press brings. "On screen" means that the middle of the viewer's window shows
 * that colour; the window is looked at each time the X server reports damage to it (XDamage),
 * so nothing is polled and every viewer is timed the same way. Keys go through XTest.
 *
 * Without -p each key is pressed as soon as the picture before it is on screen, as with the key
 * held down (as fast as the pictures come); with -p MS a key is pressed MS after the one before
 * (and after the first picture), as a person who looks at each picture.
 *
 * Prints "launch_ms N", one "step_ms N" per further colour, the CPU time the viewer and its
 * children (decoder helpers) used up to its first picture and up to its last ("cpu_launch_ms N",
 * "cpu_end_ms N", user and system, every thread), the viewer's peak memory "hwm_kib N" and the
 * sum of its children's "hwm_children_kib N", and ends the viewer. Those peaks count a page
 * that the viewer and a helper share in both; "pss_peak_kib N" counts it once: the largest sum
 * of the proportional set sizes (Pss) of the viewer and its children, sampled every
 * kPssSampleMs from its start to its end (a peak shorter than that may be missed); and
 * "mem_peak_kib N" the same with every memfd they map counted whole, once: pages of a picture
 * handed over in a memfd that no process has touched yet count in no Pss, but hold memory. */
#define _GNU_SOURCE
#include <dirent.h>
#include <pthread.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

enum { kMaxColours = 4096, kSample = 9, kPssSampleMs = 20 };

static double now_ms(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static int parse_colours(const char* text, unsigned* colours)
{
	int n = 0;
	char* copy = strdup(text);
	for (char* item = strtok(copy, ","); item != NULL && n < kMaxColours; item = strtok(NULL, ","))
		colours[n++] = (unsigned)strtoul(item, NULL, 16);
	free(copy);
	return n;
}

/* Errors (a window that went away, a square off the screen) only mean "not yet". */
static int ignore_errors(Display* dpy, XErrorEvent* error)
{
	(void)dpy;
	(void)error;
	return 0;
}

/* Whether the middle of the window's part on the screen shows `want`, on average over a small
 * square. */
static int middle_matches(Display* dpy, Window win, unsigned want, int tolerance)
{
	XWindowAttributes attributes;
	if (!XGetWindowAttributes(dpy, win, &attributes) || attributes.map_state != IsViewable)
		return 0;
	int left, top;
	Window child;
	XTranslateCoordinates(dpy, win, attributes.root, 0, 0, &left, &top, &child);
	int screenWidth = DisplayWidth(dpy, DefaultScreen(dpy));
	int screenHeight = DisplayHeight(dpy, DefaultScreen(dpy));
	int x0 = left < 0 ? 0 : left, y0 = top < 0 ? 0 : top;
	int x1 = left + attributes.width, y1 = top + attributes.height;
	x1 = x1 > screenWidth ? screenWidth : x1;
	y1 = y1 > screenHeight ? screenHeight : y1;
	int x = (x0 + x1) / 2 - left - kSample / 2, y = (y0 + y1) / 2 - top - kSample / 2;
	if (x < 0 || y < 0 || x + kSample > attributes.width || y + kSample > attributes.height)
		return 0;
	XImage* image = XGetImage(dpy, win, x, y, kSample, kSample, AllPlanes, ZPixmap);
	if (image == NULL)
		return 0;
	long r = 0, g = 0, b = 0;
	for (int j = 0; j < kSample; j++) {
		for (int i = 0; i < kSample; i++) {
			unsigned long p = XGetPixel(image, i, j);
			r += (p >> 16) & 0xff;
			g += (p >> 8) & 0xff;
			b += p & 0xff;
		}
	}
	XDestroyImage(image);
	int n = kSample * kSample;
	return labs(r / n - (long)((want >> 16) & 0xff)) <= tolerance
		&& labs(g / n - (long)((want >> 8) & 0xff)) <= tolerance
		&& labs(b / n - (long)(want & 0xff)) <= tolerance;
}

/* Waits for the next event up to `deadline`; 0 on time-out. */
static int next_event(Display* dpy, XEvent* event, double deadline)
{
	while (!XPending(dpy)) {
		double left = deadline - now_ms();
		if (left <= 0)
			return 0;
		struct pollfd fd = {ConnectionNumber(dpy), POLLIN, 0};
		if (poll(&fd, 1, (int)left + 1) < 0 && errno != EINTR)
			return 0;
	}
	XNextEvent(dpy, event);
	return 1;
}

/* Waits until the window's middle shows `want`, looking whenever it is damaged. */
static int wait_for_colour(Display* dpy, Window win, Damage damage, int damageBase, unsigned want,
	int tolerance, double deadline)
{
	if (middle_matches(dpy, win, want, tolerance))
		return 1;
	XEvent event;
	while (next_event(dpy, &event, deadline)) {
		if (event.type == damageBase + XDamageNotify) {
			XDamageSubtract(dpy, damage, None, None);
			if (middle_matches(dpy, win, want, tolerance))
				return 1;
		} else if (event.type == ConfigureNotify || event.type == MapNotify) {
			if (middle_matches(dpy, win, want, tolerance))
				return 1;
		}
	}
	return 0;
}

/* User and system time of every thread of the process so far, and of its children that have
 * ended and been waited for (a helper that quits would take its time with it otherwise). */
static double own_cpu_ms(pid_t pid)
{
	char path[64], text[1024];
	snprintf(path, sizeof(path), "/proc/%d/stat", (int)pid);
	FILE* file = fopen(path, "r");
	if (file == NULL)
		return -1;
	size_t n = fread(text, 1, sizeof(text) - 1, file);
	fclose(file);
	text[n] = 0;
	/* The fields after the command name, which may hold spaces, start after its ')'. */
	char* at = strrchr(text, ')');
	if (at == NULL)
		return -1;
	unsigned long utime = 0, stime = 0;
	long cutime = 0, cstime = 0;
	if (sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu %ld %ld", &utime, &stime,
			&cutime, &cstime) != 4)
		return -1;
	return ((double)(utime + stime) + (double)(cutime + cstime)) * 1000.0 / sysconf(_SC_CLK_TCK);
}

/* The process's children now (a viewer's decoder helpers), at most `most`: every process whose
 * parent it is, found in /proc (a thread's children list loses them once that thread ends). */
static int children_of(pid_t pid, pid_t* children, int most)
{
	DIR* proc = opendir("/proc");
	int n = 0;
	struct dirent* entry;
	while (proc != NULL && n < most && (entry = readdir(proc)) != NULL) {
		if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
			continue;
		char path[64], text[512];
		snprintf(path, sizeof(path), "/proc/%.16s/stat", entry->d_name);
		FILE* f = fopen(path, "r");
		if (f == NULL)
			continue;
		size_t length = fread(text, 1, sizeof(text) - 1, f);
		fclose(f);
		text[length] = 0;
		char* at = strrchr(text, ')');
		int parent = 0;
		if (at != NULL && sscanf(at + 2, "%*c %d", &parent) == 1 && parent == pid)
			children[n++] = atoi(entry->d_name);
	}
	if (proc != NULL)
		closedir(proc);
	return n;
}

/* The viewer's CPU time with that of its children (its decoder helpers) so far. */
static double cpu_ms(pid_t pid)
{
	double total = own_cpu_ms(pid);
	pid_t children[64];
	int n = children_of(pid, children, 64);
	for (int i = 0; i < n; i++) {
		double child = own_cpu_ms(children[i]);
		if (child > 0)
			total += child;
	}
	return total;
}

static void sleep_until(double when_ms)
{
	double left = when_ms - now_ms();
	if (left <= 0)
		return;
	struct timespec ts = {(time_t)(left / 1000), (long)((left - (time_t)(left / 1000) * 1000) * 1e6)};
	while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
	}
}

static long peak_kib(pid_t pid)
{
	char path[64], line[256];
	snprintf(path, sizeof(path), "/proc/%d/status", (int)pid);
	FILE* file = fopen(path, "r");
	long kib = -1;
	while (file && fgets(line, sizeof(line), file)) {
		if (strncmp(line, "VmHWM:", 6) == 0)
			kib = strtol(line + 6, NULL, 10);
	}
	if (file)
		fclose(file);
	return kib;
}

/* A memfd some process of the viewer maps, found by its inode, with a path to stat it by. */
struct memfd_seen {
	unsigned long inode;
	char path[96];
};

/* The proportional set size (pages shared with n processes count 1/n) of PID in KiB, or 0;
 * in *BESIDE that of its mappings other than memfds, and the memfds it maps are added to SEEN
 * (each inode once, up to MAX). A memfd's pages that nobody maps hold memory all the same but
 * count in nobody's Pss: a viewer that maps a picture's pages as it draws them shows only
 * those; the memfds are counted whole apart. */
static long pss_kib(pid_t pid, long* beside, struct memfd_seen* seen, int* count, int max)
{
	char path[64], line[512];
	snprintf(path, sizeof(path), "/proc/%d/smaps", (int)pid);
	FILE* file = fopen(path, "r");
	long kib = 0;
	*beside = 0;
	int in_memfd = 0;
	while (file && fgets(line, sizeof(line), file)) {
		unsigned long start, end, inode;
		char perms[8], offset[32], device[32];
		int name_at = 0;
		if (sscanf(line, "%lx-%lx %7s %31s %31s %lu %n", &start, &end, perms, offset, device, &inode, &name_at)
				== 6
			&& name_at > 0) {
			in_memfd = strncmp(line + name_at, "/memfd:", 7) == 0;
			if (in_memfd) {
				int known = 0;
				for (int i = 0; i < *count; i++)
					known |= seen[i].inode == inode;
				if (!known && *count < max) {
					seen[*count].inode = inode;
					snprintf(seen[*count].path, sizeof(seen[*count].path), "/proc/%d/map_files/%lx-%lx",
						(int)pid, start, end);
					(*count)++;
				}
			}
		} else if (strncmp(line, "Pss:", 4) == 0) {
			long pss = strtol(line + 4, NULL, 10);
			kib += pss;
			if (!in_memfd)
				*beside += pss;
		}
	}
	if (file)
		fclose(file);
	return kib;
}

static pid_t gWatched;
static volatile int gWatching = 1;
static long gPssPeak, gMemPeak;

/* Samples the Pss of the viewer and its children, added up, until told to stop; and beside it
 * their memory with each memfd counted whole, once (its pages in memory, mapped or not). */
static void* watch_pss(void* unused)
{
	(void)unused;
	/* GP_PROBE_MEMLOG=FILE: every sample as a line: ms since the start, then for each process
	 * "pid:KiB" (its Pss beside its memfd mappings), then "memfd:KiB" for each memfd. */
	const char* log_path = getenv("GP_PROBE_MEMLOG");
	FILE* log = log_path != NULL && *log_path ? fopen(log_path, "a") : NULL;
	double start = now_ms();
	while (gWatching) {
		pid_t children[64];
		int n = children_of(gWatched, children, 64);
		struct memfd_seen seen[64];
		int memfds = 0;
		long total = 0, memory = 0, beside = 0;
		if (log != NULL)
			fprintf(log, "%.0f", now_ms() - start);
		for (int i = -1; i < n; i++) {
			pid_t pid = i < 0 ? gWatched : children[i];
			total += pss_kib(pid, &beside, seen, &memfds, 64);
			memory += beside;
			if (log != NULL)
				fprintf(log, " %d:%ld", (int)pid, beside);
		}
		if (total > gPssPeak)
			gPssPeak = total;
		for (int i = 0; i < memfds; i++) {
			struct stat file;
			if (stat(seen[i].path, &file) == 0) {
				memory += (long)(file.st_blocks / 2);  /* 512-byte blocks: the pages it holds */
				if (log != NULL)
					fprintf(log, " memfd:%ld", (long)(file.st_blocks / 2));
			}
		}
		if (log != NULL)
			fprintf(log, " total:%ld\n", memory);
		if (memory > gMemPeak)
			gMemPeak = memory;
		struct timespec ts = {0, kPssSampleMs * 1000000L};
		nanosleep(&ts, NULL);
	}
	if (log != NULL)
		fclose(log);
	return NULL;
}

int main(int argc, char** argv)
{
	static unsigned colours[kMaxColours];
	int count = 0, tolerance = 40, opt;
	double wait_seconds = 60, pace_ms = 0;
	const char* key = "Next";
	while ((opt = getopt(argc, argv, "c:k:t:w:p:")) != -1) {
		switch (opt) {
			case 'c': count = parse_colours(optarg, colours); break;
			case 'k': key = optarg; break;
			case 't': tolerance = atoi(optarg); break;
			case 'w': wait_seconds = atof(optarg); break;
			case 'p': pace_ms = atof(optarg); break;
			default: return 2;
		}
	}
	if (count < 1 || optind >= argc) {
		fprintf(stderr, "usage: %s -c RRGGBB[,...] [-k KEYSYM] [-t N] [-w S] [-p MS] -- COMMAND ...\n", argv[0]);
		return 2;
	}
	Display* dpy = XOpenDisplay(NULL);
	int damageBase, damageError, xtestEvent, xtestError, major, minor;
	if (dpy == NULL || !XDamageQueryExtension(dpy, &damageBase, &damageError)
		|| !XTestQueryExtension(dpy, &xtestEvent, &xtestError, &major, &minor)) {
		fprintf(stderr, "paint_probe: needs a display with XDamage and XTest\n");
		return 1;
	}
	XSetErrorHandler(ignore_errors);
	Window root = DefaultRootWindow(dpy);
	XSelectInput(dpy, root, SubstructureNotifyMask);
	XSync(dpy, False);

	double start = now_ms();
	pid_t pid = fork();
	if (pid == 0) {
		execvp(argv[optind], argv + optind);
		_exit(127);
	}
	double deadline = start + wait_seconds * 1000;
	gWatched = pid;
	pthread_t watcher;
	int watching = pthread_create(&watcher, NULL, watch_pss, NULL) == 0;

	/* The viewer's first top-level window to be mapped (a full-screen one may bypass the
	 * window manager: override-redirect counts too). */
	Window win = 0;
	XEvent event;
	while (win == 0 && next_event(dpy, &event, deadline)) {
		if (event.type == MapNotify && event.xmap.event == root)
			win = event.xmap.window;
	}
	int status = 0;
	if (win == 0) {
		fprintf(stderr, "paint_probe: no window appeared\n");
		status = 1;
	} else {
		XSelectInput(dpy, win, StructureNotifyMask);
		Damage damage = XDamageCreate(dpy, win, XDamageReportNonEmpty);
		if (!wait_for_colour(dpy, win, damage, damageBase, colours[0], tolerance, deadline)) {
			fprintf(stderr, "paint_probe: the first picture never showed\n");
			status = 1;
		} else {
			double shown = now_ms();
			printf("launch_ms %.1f\n", shown - start);
			printf("cpu_launch_ms %.1f\n", cpu_ms(pid));
			fflush(stdout);
			XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
			KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(key));
			double previous = shown;
			for (int i = 1; i < count && status == 0; i++) {
				if (pace_ms > 0)
					sleep_until(previous + pace_ms);
				XTestFakeKeyEvent(dpy, code, True, CurrentTime);
				XTestFakeKeyEvent(dpy, code, False, CurrentTime);
				XFlush(dpy);
				double pressed = now_ms();
				previous = pressed;
				if (!wait_for_colour(dpy, win, damage, damageBase, colours[i], tolerance,
						pressed + wait_seconds * 1000)) {
					fprintf(stderr, "paint_probe: picture %d never showed\n", i + 1);
					status = 1;
				} else
					printf("step_ms %.1f\n", now_ms() - pressed);
				fflush(stdout);
			}
			if (status == 0)
				printf("cpu_end_ms %.1f\n", cpu_ms(pid));
		}
		printf("hwm_kib %ld\n", peak_kib(pid));
		pid_t children[64];
		int n = children_of(pid, children, 64);
		long helpers = 0;
		for (int i = 0; i < n; i++) {
			long kib = peak_kib(children[i]);
			if (kib > 0)
				helpers += kib;
		}
		printf("hwm_children_kib %ld\n", helpers);
		if (watching) {
			gWatching = 0;
			pthread_join(watcher, NULL);
			watching = 0;
			printf("pss_peak_kib %ld\n", gPssPeak);
			printf("mem_peak_kib %ld\n", gMemPeak);
		}
	}
	if (watching) {
		gWatching = 0;
		pthread_join(watcher, NULL);
	}
	kill(pid, SIGTERM);
	waitpid(pid, NULL, 0);
	XCloseDisplay(dpy);
	return status;
}
