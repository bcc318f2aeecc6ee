/*
 * Turns a registry walk over a patch into a list of plain records, in the order the callbacks
 * arrive. The walk function passes a visitor to visitAll, and each callback appends one record
 * with the value its field holds at that moment. Records copy names, ranges and values but only
 * point to choice lists and fields, so those must outlive any use through the pointers.
 */
#pragma once

#include "params/ChoiceLists.h"
#include "params/Registry.h"

#include <string>
#include <vector>

// Records one registry walk call for call.
struct RecordedParam
{
    std::string kind; // "float", "choice" or "integer"
    std::string id, name;
    float min = 0, max = 0, skew = 0;
    vornparams::Unit unit = vornparams::Unit::plain;
    const vornparams::ChoiceList* choices = nullptr;
    // Untyped because it holds a float* for kind "float" and an int* for the other two; check kind
    // before casting back.
    void* field = nullptr;
    float floatValue = 0;
    int intValue = 0;
};

struct RecordingVisitor final : vornparams::ParamVisitor
{
    std::vector<RecordedParam> calls;

    void flt (const std::string& id, const std::string& name, float min, float max, float skew,
              vornparams::Unit unit, float* field) override
    {
        RecordedParam r;
        r.kind = "float";
        r.id = id;
        r.name = name;
        r.min = min;
        r.max = max;
        r.skew = skew;
        r.unit = unit;
        r.field = field;
        r.floatValue = *field;
        calls.push_back (r);
    }
    void choice (const std::string& id, const std::string& name, const vornparams::ChoiceList& choices, int* field) override
    {
        RecordedParam r;
        r.kind = "choice";
        r.id = id;
        r.name = name;
        r.choices = &choices;
        r.field = field;
        r.intValue = *field;
        // The highest index, not the count: a list of 4 choices gives 3, with min left at 0.
        r.max = float (choices.size() - 1);
        calls.push_back (r);
    }
    void integer (const std::string& id, const std::string& name, int min, int max, int* field) override
    {
        RecordedParam r;
        r.kind = "integer";
        r.id = id;
        r.name = name;
        r.min = float (min);
        r.max = float (max);
        r.field = field;
        r.intValue = *field;
        calls.push_back (r);
    }

    // Value of call i as a float, whatever its kind.
    float value (size_t i) const { return calls[i].kind == "float" ? calls[i].floatValue : float (calls[i].intValue); }
};

inline std::vector<RecordedParam> walk (vorn::Params& p)
{
    RecordingVisitor v;
    vornparams::visitAll (p, v);
    return v.calls;
}
