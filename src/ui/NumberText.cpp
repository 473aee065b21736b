// SPDX-License-Identifier: MIT
#include "ui/NumberText.h"

#include "numbering/Forecast.h"

// Hands over the forecast's numberCell as a QString, reading it as UTF-8.
QString NumberText(const PageForecast& forecast)
{
    return QString::fromStdString(forecast.numberCell);
}
