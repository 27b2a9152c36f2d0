/* A drag-and-drop source as a file manager is one: it drops a text/uri-list on a window
 * through the XDND protocol (version 5) and waits for the target to finish.
 *
 *   gp_xdnd_drop WINDOW X Y URI...
 *
 * X and Y are the drop point inside WINDOW. Exits 0 once the target accepted the drop and
 * said it finished, 1 when it refused, 2 on a time-out or a bad argument. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

static Display* dpy;
static Window source, target;
static Atom aAware, aEnter, aPosition, aStatus, aDrop, aFinished, aLeave, aSelection, aCopy, aUriList;

/* Sends one XDND client message to the target. The first data word is always the source window,
   which tells the target where to send its answers. With an empty event mask the X server delivers
   the message to the client that created the target window. */
static void send_message(Atom type, long l1, long l2, long l3, long l4)
{
	XEvent e;
	memset(&e, 0, sizeof e);
	e.xclient.type = ClientMessage;
	e.xclient.display = dpy;
	e.xclient.window = target;
	e.xclient.message_type = type;
	e.xclient.format = 32;
	e.xclient.data.l[0] = (long)source;
	e.xclient.data.l[1] = l1;
	e.xclient.data.l[2] = l2;
	e.xclient.data.l[3] = l3;
	e.xclient.data.l[4] = l4;
	XSendEvent(dpy, target, False, NoEventMask, &e);
	XFlush(dpy);
}

/* The next event, or 0 after `seconds`. */
static int next_event(XEvent* e, double seconds)
{
	/* XPending is asked before the clock, so a queued event is returned even when no time is left.
	   Each select sleeps at most 20 ms, so the deadline is checked often. */
	struct timespec start, now;
	clock_gettime(CLOCK_MONOTONIC, &start);
	for (;;) {
		if (XPending(dpy)) {
			XNextEvent(dpy, e);
			return 1;
		}
		clock_gettime(CLOCK_MONOTONIC, &now);
		double spent = (double)(now.tv_sec - start.tv_sec) + (double)(now.tv_nsec - start.tv_nsec) / 1e9;
		if (spent >= seconds)
			return 0;
		int fd = ConnectionNumber(dpy);
		fd_set fds;
		FD_ZERO(&fds);
		FD_SET(fd, &fds);
		struct timeval tv = {0, 20000};
		select(fd + 1, &fds, NULL, NULL, &tv);
	}
}

int main(int argc, char** argv)
{
	if (argc < 5) {
		fprintf(stderr, "usage: %s WINDOW X Y URI...\n", argv[0]);
		return 2;
	}
	dpy = XOpenDisplay(NULL);
	if (dpy == NULL) {
		fprintf(stderr, "%s: no display\n", argv[0]);
		return 2;
	}
	target = (Window)strtoul(argv[1], NULL, 0);
	int x = atoi(argv[2]), y = atoi(argv[3]);

	/* The list as file managers send it: one URI a line, each line ended by CR LF. */
	size_t length = 0;
	for (int i = 4; i < argc; i++)
		length += strlen(argv[i]) + 2;
	char* list = malloc(length + 1);
	list[0] = '\0';
	for (int i = 4; i < argc; i++) {
		strcat(list, argv[i]);
		strcat(list, "\r\n");
	}

	aAware = XInternAtom(dpy, "XdndAware", False);
	aEnter = XInternAtom(dpy, "XdndEnter", False);
	aPosition = XInternAtom(dpy, "XdndPosition", False);
	aStatus = XInternAtom(dpy, "XdndStatus", False);
	aDrop = XInternAtom(dpy, "XdndDrop", False);
	aFinished = XInternAtom(dpy, "XdndFinished", False);
	aLeave = XInternAtom(dpy, "XdndLeave", False);
	aSelection = XInternAtom(dpy, "XdndSelection", False);
	aCopy = XInternAtom(dpy, "XdndActionCopy", False);
	aUriList = XInternAtom(dpy, "text/uri-list", False);

	Atom type;
	int format;
	unsigned long count, after;
	unsigned char* data = NULL;
	/* A window without XdndAware counts as a refusal, hence exit 1 and not 2. */
	if (XGetWindowProperty(dpy, target, aAware, 0, 1, False, XA_ATOM, &type, &format, &count, &after,
			&data) != Success || data == NULL || count != 1) {
		fprintf(stderr, "%s: window 0x%lx takes no drops\n", argv[0], target);
		return 1;
	}
	/* Xlib returns format 32 items as longs, even where a long has 64 bits. */
	long version = *(long*)data;
	XFree(data);
	if (version > 5)
		version = 5;

	source = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
	XSelectInput(dpy, source, PropertyChangeMask);
	/* The selection must be owned before XdndEnter goes out, because the target may ask for the
	   data from then on. */
	XSetSelectionOwner(dpy, aSelection, source, CurrentTime);

	Window child;
	int rootX, rootY;
	XTranslateCoordinates(dpy, target, DefaultRootWindow(dpy), x, y, &rootX, &rootY, &child);

	/* The version sits in the top byte, so 5 gives 0x05000000. Bit 0 stays clear, which says that
	   the types are all listed in this message. */
	send_message(aEnter, version << 24, (long)aUriList, 0, 0);
	/* The position is in root coordinates, x in the high 16 bits: (100, 50) becomes 0x00640032.
	   The mask keeps a negative y from spilling into x. */
	send_message(aPosition, 0, ((long)rootX << 16) | (rootY & 0xffff), CurrentTime, (long)aCopy);

	int accepted = -1, finished = 0;
	XEvent e;
	/* The 10 seconds apply to each wait, so every event that arrives starts them anew. */
	while (!finished && next_event(&e, 10.0)) {
		/* Only the first status counts; a later one must not send a second drop. */
		if (e.type == ClientMessage && e.xclient.message_type == aStatus && accepted < 0) {
			accepted = (e.xclient.data.l[1] & 1) != 0;
			if (!accepted) {
				send_message(aLeave, 0, 0, 0, 0);
				break;
			}
			send_message(aDrop, 0, CurrentTime, 0, 0);
		} else if (e.type == SelectionRequest) {
			XSelectionRequestEvent* r = &e.xselectionrequest;
			XEvent reply;
			memset(&reply, 0, sizeof reply);
			reply.xselection.type = SelectionNotify;
			reply.xselection.display = dpy;
			reply.xselection.requestor = r->requestor;
			reply.xselection.selection = r->selection;
			reply.xselection.target = r->target;
			reply.xselection.time = r->time;
			/* A property of None tells the requestor that the conversion failed. It is replaced
			   only once the list has been stored, so a request for another type still gets an
			   answer. */
			reply.xselection.property = None;
			if (r->target == aUriList && r->property != None) {
				XChangeProperty(dpy, r->requestor, r->property, aUriList, 8, PropModeReplace,
					(unsigned char*)list, (int)strlen(list));
				reply.xselection.property = r->property;
			}
			XSendEvent(dpy, r->requestor, False, NoEventMask, &reply);
			XFlush(dpy);
		} else if (e.type == ClientMessage && e.xclient.message_type == aFinished) {
			finished = 1;
		}
	}
	XCloseDisplay(dpy);
	free(list);
	if (accepted == 0)
		return 1;
	if (!finished) {
		fprintf(stderr, "%s: the drop did not finish (%s)\n", argv[0],
			accepted < 0 ? "no status" : "no finish");
		return 2;
	}
	return 0;
}
