// IThemed: an object of a higher folder that joins the themed objects and
// re-themes itself when the theme changes (the ear trainers' graph panel).
#pragma once

class IThemed {
public:
  virtual ~IThemed() = default;
  virtual void APPLYTHEME() = 0;
};
