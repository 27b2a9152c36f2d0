/*
 * paintwait: times a picture viewer the way a person sees it, from outside, the same way for
 * every viewer. It starts the viewer, finds its window, and reads the pixels in the middle of
 * the window until they show the expected picture: that moment is "painted". Then it presses
 * Page Down (through XTEST) and waits for the next expected picture, and so on.
 *
 * The pictures of a benchmark set are each a flat colour with noise (bench/viewer/make-sets),
 * so "the picture is on screen" is "the middle of the window is near that colour", whatever the
 * viewer's scaling or placement.
 *
 * usage: paintwait COLOURS STEPS TIMEOUT_MS KEY -- COMMAND [ARGS...]
 *   COLOURS  comma-separated RRGGBB list: the colour of the first picture, then of each step
 *   STEPS    how many presses of KEY (an X keysym name: Next for Page Down) to time
 * Prints "launch <ms>", then "step <ms>" per step, then "peak_kib <VmHWM of the viewer>".
 * Exits 1 (after ending the viewer) when a picture does not appear within TIMEOUT_MS.
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kMaxColours = 256, kMaxWindows = 4096, kTolerance = 48, kSample = 5 };

static double now_ms(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static int ignore_errors(Display* d, XErrorEvent* e)
{
	(void)d; (void)e;
	return 0;
}

static int list_windows(Display* dpy, Window* out, int max)
{
	Window root, parent, *children = NULL;
	unsigned int n = 0;
	if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n))
		return 0;
	int count = 0;
	for (unsigned int i = 0; i < n && count < max; i++)
		out[count++] = children[i];
	if (children)
		XFree(children);
	return count;
}

static int known(const Window* list, int n, Window w)
{
	for (int i = 0; i < n; i++)
		if (list[i] == w)
			return 1;
	return 0;
}

/* The largest viewable top-level window that did not exist before the launch. */
static Window find_new_window(Display* dpy, const Window* before, int nBefore)
{
	Window now[kMaxWindows];
	int n = list_windows(dpy, now, kMaxWindows);
	Window best = 0;
	long bestArea = 0;
	for (int i = 0; i < n; i++) {
		if (known(before, nBefore, now[i]))
			continue;
		XWindowAttributes a;
		if (!XGetWindowAttributes(dpy, now[i], &a) || a.map_state != IsViewable)
			continue;
		long area = (long)a.width * a.height;
		if (a.width >= 32 && a.height >= 32 && area > bestArea) {
			best = now[i];
			bestArea = area;
		}
	}
	return best;
}

/* Whether the middle of the window shows the colour (averaged over a small square). */
static int shows_colour(Display* dpy, Window w, unsigned colour)
{
	XWindowAttributes a;
	if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable)
		return 0;
	int x = a.width / 2 - kSample / 2, y = a.height / 2 - kSample / 2;
	if (x < 0 || y < 0)
		return 0;
	XImage* img = XGetImage(dpy, w, x, y, kSample, kSample, AllPlanes, ZPixmap);
	if (!img)
		return 0;
	long r = 0, g = 0, b = 0;
	for (int j = 0; j < kSample; j++)
		for (int i = 0; i < kSample; i++) {
			unsigned long p = XGetPixel(img, i, j);
			r += (p >> 16) & 0xff;
			g += (p >> 8) & 0xff;
			b += p & 0xff;
		}
	XDestroyImage(img);
	int n = kSample * kSample;
	int dr = (int)(r / n) - (int)((colour >> 16) & 0xff);
	int dg = (int)(g / n) - (int)((colour >> 8) & 0xff);
	int db = (int)(b / n) - (int)(colour & 0xff);
	return abs(dr) <= kTolerance && abs(dg) <= kTolerance && abs(db) <= kTolerance;
}

static long peak_kib(pid_t pid)
{
	char path[64], line[256];
	snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
	FILE* f = fopen(path, "r");
	long kib = -1;
	if (!f)
		return -1;
	while (fgets(line, sizeof line, f))
		if (strncmp(line, "VmHWM:", 6) == 0)
			kib = strtol(line + 6, NULL, 10);
	fclose(f);
	return kib;
}

static void end_child(pid_t pid)
{
	kill(pid, SIGTERM);
	for (int i = 0; i < 200; i++) {
		if (waitpid(pid, NULL, WNOHANG) == pid)
			return;
		usleep(10000);
	}
	kill(pid, SIGKILL);
	waitpid(pid, NULL, 0);
}

int main(int argc, char** argv)
{
	if (argc < 7 || strcmp(argv[5], "--") != 0) {
		fprintf(stderr, "usage: paintwait COLOURS STEPS TIMEOUT_MS KEY -- COMMAND [ARGS...]\n");
		return 2;
	}
	unsigned colours[kMaxColours];
	int nColours = 0;
	for (char* tok = strtok(argv[1], ","); tok && nColours < kMaxColours; tok = strtok(NULL, ","))
		colours[nColours++] = (unsigned)strtoul(tok, NULL, 16);
	int steps = atoi(argv[2]);
	double timeout = atof(argv[3]);
	KeySym nextKey = XStringToKeysym(argv[4]);
	if (nColours < steps + 1) {
		fprintf(stderr, "paintwait: need %d colours\n", steps + 1);
		return 2;
	}

	Display* dpy = XOpenDisplay(NULL);
	if (!dpy) {
		fprintf(stderr, "paintwait: no display\n");
		return 2;
	}
	XSetErrorHandler(ignore_errors);
	Window before[kMaxWindows];
	int nBefore = list_windows(dpy, before, kMaxWindows);

	double t0 = now_ms();
	pid_t pid = fork();
	if (pid == 0) {
		execvp(argv[6], argv + 6);
		_exit(127);
	}

	Window win = 0;
	int failed = 0;
	for (int shown = 0; shown <= steps && !failed; shown++) {
		if (shown > 0) {
			/* The key to the viewer: the pointer in its window, the focus on it. */
			XWindowAttributes a;
			XGetWindowAttributes(dpy, win, &a);
			XTestFakeMotionEvent(dpy, -1, a.x + a.width / 2, a.y + a.height / 2, 0);
			XSetInputFocus(dpy, win, RevertToPointerRoot, CurrentTime);
			KeyCode code = XKeysymToKeycode(dpy, nextKey);
			XSync(dpy, False);
			t0 = now_ms();
			XTestFakeKeyEvent(dpy, code, True, 0);
			XTestFakeKeyEvent(dpy, code, False, 0);
			XFlush(dpy);
		}
		for (;;) {
			if (!win)
				win = find_new_window(dpy, before, nBefore);
			if (win && shows_colour(dpy, win, colours[shown]))
				break;
			if (now_ms() - t0 > timeout || waitpid(pid, NULL, WNOHANG) == pid) {
				failed = 1;
				break;
			}
			usleep(500);
		}
		if (!failed)
			printf("%s %.1f\n", shown == 0 ? "launch" : "step", now_ms() - t0);
		fflush(stdout);
	}
	printf("peak_kib %ld\n", peak_kib(pid));
	end_child(pid);
	XCloseDisplay(dpy);
	return failed ? 1 : 0;
}
