#pragma once

#include "Params.h"
#include "Units.h"

#include <string>
#include <vector>

// The one place where host parameters are declared: a walk over a patch record
// that makes one call per parameter, in host order. Host layout, binding,
// collecting and comparing are all visitors of this walk, so no parameter is
// declared twice. New parameters are appended at the end of the walk so the
// host index of every older one stays put.

namespace vornparams {

using ChoiceList = std::vector<std::string>;

class ParamVisitor
{
public:
    virtual ~ParamVisitor() = default;

    // skew > 0: power skew of the normalised range; 0: linear; -1: the cutoff range.
    virtual void flt (const std::string& id, const std::string& name,
                      float min, float max, float skew, Unit unit, float* field) = 0;
    virtual void choice (const std::string& id, const std::string& name,
                         const ChoiceList& choices, int* field) = 0;
    virtual void integer (const std::string& id, const std::string& name,
                          int min, int max, int* field) = 0;
};

void visitAll (vorn::Params& params, ParamVisitor& visitor);

// Level, time and curve of stages [from, to) of multi-stage envelope `number` (1..4).
void visitMsegStages (vorn::MsegParams& mseg, int number, int from, int to, ParamVisitor& visitor);

} // namespace vornparams
