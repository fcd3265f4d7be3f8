/*
 * Arrow queries and clearing pass down through visible child views, while each view holds its own
 * arrow list and a bitmap that starts at one pixel.
 */
#include "instruments/cvn_axetypes.h"

#include "data/cvn_global.h"

TMvmAxe::TMvmAxe(TComponent* owner) : TPaintBox(owner), Bitmap(std::make_unique<TBitmap>()) {
  SetName("Axe" + GETNEWCONTROLINSTANCE());
  Bitmap->SetSize(1, 1);
}

// Drops only this view's list: ChildView is not touched.
TMvmAxe::~TMvmAxe() { ARROWCLEAR(false, true); }

void TMvmAxe::ARROWCALCPOS(int32_t key, int32_t a2, int32_t a3, int32_t& x, int32_t& y) {
  x = 0;
  y = 0;
  if (ChildView && ChildView->Visible()) ChildView->ARROWCALCPOS(key, a2, a3, x, y);
}

void TMvmAxe::ARROWCLEAR(bool invalidate, bool noChild) {
  if (!noChild && ChildView && ChildView->Visible()) ChildView->ARROWCLEAR(invalidate, false);
  ArrowList.reset();
  if (!noChild && invalidate) Invalidate();
}
