// Bare declarations of the application kit's classes, for headers that only pass them around.
#pragma once

class BApplication;
class BHandler;
class BInvoker;
class BLooper;
class BMessage;
class BMessenger;
class BRoster;
