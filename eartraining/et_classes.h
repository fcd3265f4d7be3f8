// The common base of the two ear trainers: a new question first silences
// every note sample still sounding from the user's last answer.
#pragma once

#include <string>

#include "eartraining/appenvelopetrainer.h"

class TCvnEnvelopeTrainer : public TEnvelopeTrainer {
public:
  std::string CLASSNAME() const override { return "TCvnEnvelopeTrainer"; }
  void NEXTQUESTION() override;
};
