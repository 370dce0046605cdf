#include "app/platform/floatingpointstate.h"

FloatingPointGuard::FloatingPointGuard()
{
    // feholdexcept saves the environment, clears the flags and turns every trap off.
    m_active = std::feholdexcept(&m_saved) == 0;
    std::fesetround(FE_TONEAREST);
}

FloatingPointGuard::~FloatingPointGuard()
{
    restore();
}

void FloatingPointGuard::restore()
{
    if (!m_active)
        return;
    std::fesetenv(&m_saved);
    m_active = false;
}
