// Bare declarations of the open panel's classes, for headers that only pass them around.
#pragma once

class BFilePanel;
class BRefFilter;
