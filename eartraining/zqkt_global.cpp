/*
 * Holds the page pointer, null until a page sets it.
 */
#include "eartraining/zqkt_global.h"

TCvnFrame* CVNZQKT = nullptr;
