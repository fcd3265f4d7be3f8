/*
 * Cuts off ringing note samples before the base trainer advances the question.
 */
#include "eartraining/et_classes.h"

#include "eartraining/et_clip_player.h"

void TCvnEnvelopeTrainer::NEXTQUESTION() {
  SILENCECLIPS();
  TEnvelopeTrainer::NEXTQUESTION();
}
