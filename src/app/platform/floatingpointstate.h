#pragma once

#include <cfenv>

// Floating-point faults give infinities and NaNs instead of traps while an instance lives: the
// environment in force before is saved, every exception masked and rounding set to nearest.
// restore() (or the destructor) puts the saved environment back.
class FloatingPointGuard
{
public:
    FloatingPointGuard();
    ~FloatingPointGuard();
    FloatingPointGuard(const FloatingPointGuard &) = delete;
    FloatingPointGuard &operator=(const FloatingPointGuard &) = delete;

    void restore();

private:
    std::fenv_t m_saved{};
    bool m_active = false;
};
