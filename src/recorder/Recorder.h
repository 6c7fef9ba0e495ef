#pragma once
// The recorder module: its state, the data file with its text and errors,
// and the strip chart. The main window's recorder handlers include this.

#include "recorder/DataFile.h"
#include "recorder/DataFileText.h"
#include "recorder/IoError.h"
#include "recorder/RecorderState.h"
#include "recorder/StripChart.h"
