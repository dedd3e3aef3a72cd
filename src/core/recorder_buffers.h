// The host's copy of the recorder: one of each buffer, owned by the service and sized at its
// maximum, so that no recorder operation allocates memory. The upload fills them, the clear test
// and the erase use the index and the register header, the file writers read them. They carry
// no lock: the recorder upload is their only user while it runs.
#pragma once

#include "formats/recorder_records.h"

namespace Corvane::Lumera {

struct RecorderBuffers {
    strAnlSdIdx m_AnlIdx;
    strRegSaveHdr m_RegHdr;
    strRegSaveSts m_RegSts;
    strOdsEnyHeader m_OdsHdr[kOdsTests];
    strAnlSdHdr m_AnlHdr;                            // the analysis being uploaded
    strU24 m_AnlBuffer[kAnlMaxSamples];              // its sample data
    strDynVariables m_RegBuffer[kRegMaxRecords];     // all register records
    strOdsEnyMedicion m_OdsBuffer[kOdsMaxMeds];      // the ODS test being uploaded
};

static_assert(sizeof(RecorderBuffers::m_OdsHdr) == 170);
static_assert(sizeof(RecorderBuffers::m_AnlBuffer) == 49'152);
static_assert(sizeof(RecorderBuffers::m_RegBuffer) == 3'384'000);
static_assert(sizeof(RecorderBuffers::m_OdsBuffer) == 33'275);
static_assert(sizeof(RecorderBuffers) == 3'466'724);

}  // namespace Corvane::Lumera
