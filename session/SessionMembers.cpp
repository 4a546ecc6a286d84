#include "session/SessionMembers.h"

#include "core/SessionData.h"

#include <cstring>

namespace SessionMembers
{
const Member* Table::find (const char* name) const
{
    for (const auto& member : *this)
        if (std::strcmp (member.name, name) == 0)
            return &member;
    return nullptr;
}

namespace
{
using K = Kind;
using Session::Data;

template <size_t n>
Table tableOf (const Member (&members)[n])
{
    return { members, members + n };
}

// The file's top level. Its members are paid for by recordValues, whether
// the writer writes them always or only when the record holds them.
constexpr Member rootMembers[] = {
    byHand ("format", K::integer),
    field<K::text, &Data::app> ("app"),
    byHand ("createdAt", K::text),      // the time of writing; read as it stands
    jobText<&Data::title> ("title"),
    jobText<&Data::vehicle> ("vehicle"),
    jobText<&Data::engineer> ("engineer"),
    memo ("notes"),                     // cut at its limit when read
    byHand ("reference", K::object, Role::reference),
    byHand ("baseline", K::list, Role::channelList),
    byHand ("corrections", K::object, Role::corrections),
    byHand ("auto", K::object, Role::autoProgress, Written::whenSet),
    byHand ("channels", K::list, Role::channelList),
    byHand ("distortion", K::object, Role::distortion, Written::whenSet),
    byHand ("acoustics", K::object, Role::acoustics, Written::whenSet),
    // Last, and only when the record kept it: a file without it loads as one
    // of a version that did not keep the outputs.
    byHand ("sweepOutputs", K::object, Role::sweepOutputs, Written::whenSet),
};

// "reference": members of the session record itself.
constexpr Member referenceMembers[] = {
    field<K::number, &Data::outputRefDBFS> ("outputRefDBFS"),
    field<K::number, &Data::targetSPL> ("targetSPL"),
    field<K::number, &Data::inputTargetDBFS> ("inputTargetDBFS"),
    field<K::number, &Data::micCalOffset> ("micCalOffset"),
    field<K::truth, &Data::micCalibrated> ("micCalibrated"),
    field<K::text, &Data::micCalFile> ("micCalFile"),
};

// A channel measurement. The members written only when the record holds
// them are not part of the values each channel is counted with.
constexpr Member channelMembers[] = {
    field<K::text, &ChannelMeasurement::id> ("id"),
    field<K::text, &ChannelMeasurement::name> ("name"),
    field<K::colour, &ChannelMeasurement::colour> ("colour"),
    // A rate the analysis cannot work with is replaced after reading.
    field<K::wideNumber, &ChannelMeasurement::sampleRate> ("sampleRate", 48000.0),
    field<K::number, &ChannelMeasurement::delayMs> ("delayMs"),
    field<K::number, &ChannelMeasurement::snrDb> ("snrDb"),
    field<K::truth, &ChannelMeasurement::polarityPositive> ("polarityPositive", 1.0),
    field<K::truth, &ChannelMeasurement::polarityCertain> ("polarityCertain", 1.0),
    field<K::truth, &ChannelMeasurement::clipped> ("clipped"),
    // The delay's correction: written when known and finite; without it a
    // file leaves the correction unknown.
    byHand ("latencyMs", K::number, Role::other, Written::whenSet, false),
    // Written only when true: files without it read as the driver's figure.
    byHand ("loopback", K::truth, Role::other, Written::whenSet, false),
    field<K::truth, &ChannelMeasurement::newest> ("newest", 0.0, Written::whenSet, false),
    // Always written, so that a file without it is known to come from a
    // version that did not keep it (its channels read as switched on). The
    // limits count it value by value, as they did before it was kept: a
    // channel without it costs no more than it always has.
    field<K::truth, &ChannelMeasurement::switchedOff> ("switchedOff", 0.0, Written::always, false),
    // Written when known and finite; unknown in older files.
    byHand ("levelDb", K::number, Role::other, Written::whenSet, false),
    field<K::samples, &ChannelMeasurement::ir> ("ir"),
    field<K::samples, &ChannelMeasurement::magDb> ("magDb"),
    field<K::samples, &ChannelMeasurement::phaseDeg> ("phaseDeg"),
};

constexpr Member correctionMembers[] = {
    byHand ("liveEq", K::list, Role::liveEqList),
    field<K::truth, &Session::Corrections::liveEqOn> ("liveEqOn"),
    byHand ("recommend", K::list, Role::recommendList),
    byHand ("crossover", K::list, Role::crossoverList),
};

constexpr Member liveEqMembers[] = {
    field<K::text, &Session::ChannelGains::channel> ("channel"),
    field<K::numbers, &Session::ChannelGains::gains> ("gains"),
};

constexpr Member recommendMembers[] = {
    field<K::text, &Session::RecommendEntry::key> ("key"),
    field<K::numbers, &Session::RecommendEntry::gains> ("gains"),
    field<K::integer, &Session::RecommendEntry::round> ("round"),
};

// An entry without a channel member is no setting (checked before reading).
constexpr Member crossoverMembers[] = {
    field<K::text, &CrossoverSetting::channel> ("channel"),
    field<K::number, &CrossoverSetting::hpfHz> ("hpfHz"),
    field<K::integer, &CrossoverSetting::hpfSlope> ("hpfSlope", 24.0),
    field<K::integer, &CrossoverSetting::hpfType> ("hpfType"),
    field<K::number, &CrossoverSetting::lpfHz> ("lpfHz"),
    field<K::integer, &CrossoverSetting::lpfSlope> ("lpfSlope", 24.0),
    field<K::integer, &CrossoverSetting::lpfType> ("lpfType"),
    byHand ("peqs", K::list, Role::bandList),
};

constexpr Member bandMembers[] = {
    // A band without a finite frequency is no band: left out and counted.
    byHand ("hz", K::number),
    field<K::number, &PeqBand::gainDb> ("gainDb"),
    field<K::number, &PeqBand::q> ("q", 1.0),
};

constexpr Member autoMembers[] = {
    // Without a step that reads, states still resume at the first step.
    byHand ("step", K::integer),
    // Step ids to states; a state that is no number is no state.
    byHand ("states", K::object),
};

constexpr Member distortionMembers[] = {
    field<K::text, &Session::DistortionSummary::channelName> ("channelName"),
    field<K::numbers, &Session::DistortionSummary::freqs> ("freqs"),
    field<K::numbers, &Session::DistortionSummary::thdPct> ("thdPct"),
    field<K::numbers, &Session::DistortionSummary::rubBuzzPct> ("rubBuzzPct"),
    field<K::number, &Session::DistortionSummary::worstThdPct> ("worstThdPct"),
    field<K::number, &Session::DistortionSummary::worstThdHz> ("worstThdHz"),
    field<K::number, &Session::DistortionSummary::worstRubPct> ("worstRubPct"),
    field<K::number, &Session::DistortionSummary::worstRubHz> ("worstRubHz"),
    field<K::number, &Session::DistortionSummary::noiseFloorPct> ("noiseFloorPct"),
};

constexpr Member acousticsMembers[] = {
    field<K::number, &AcousticsResult::edtMs> ("edtMs"),
    field<K::number, &AcousticsResult::t20Ms> ("t20Ms"),
    field<K::number, &AcousticsResult::t30Ms> ("t30Ms"),
    field<K::number, &AcousticsResult::c50Db> ("c50Db"),
    field<K::number, &AcousticsResult::c80Db> ("c80Db"),
    field<K::number, &AcousticsResult::d50Pct> ("d50Pct"),
    field<K::number, &AcousticsResult::tsMs> ("tsMs"),
    field<K::number, &AcousticsResult::sti> ("sti"),
    field<K::numbers, &AcousticsResult::bandCentres> ("bandCentres"),
    field<K::numbers, &AcousticsResult::bandT20Ms> ("bandT20Ms"),
};

constexpr Member sweepOutputMembers[] = {
    // An output the page does not offer is none (counted).
    byHand ("choice", K::integer),
    byHand ("assigned", K::list, Role::assignedList),
};

// An entry without a channel, or without an output the page offers, fixes
// nothing: checked after reading, left out and counted.
constexpr Member assignedMembers[] = {
    field<K::text, &Session::OutputAssignment::channel> ("channel"),
    field<K::integer, &Session::OutputAssignment::output> ("output", -1.0),
};
} // namespace

Table membersOf (Role role)
{
    switch (role)
    {
        case Role::root:           return tableOf (rootMembers);
        case Role::reference:      return tableOf (referenceMembers);
        case Role::channel:        return tableOf (channelMembers);
        case Role::corrections:    return tableOf (correctionMembers);
        case Role::liveEqEntry:    return tableOf (liveEqMembers);
        case Role::recommendEntry: return tableOf (recommendMembers);
        case Role::crossover:      return tableOf (crossoverMembers);
        case Role::band:           return tableOf (bandMembers);
        case Role::autoProgress:   return tableOf (autoMembers);
        case Role::distortion:     return tableOf (distortionMembers);
        case Role::acoustics:      return tableOf (acousticsMembers);
        case Role::sweepOutputs:   return tableOf (sweepOutputMembers);
        case Role::assigned:       return tableOf (assignedMembers);
        default:                   return {};
    }
}

Role entryOf (Role list)
{
    switch (list)
    {
        case Role::channelList:   return Role::channel;
        case Role::liveEqList:    return Role::liveEqEntry;
        case Role::recommendList: return Role::recommendEntry;
        case Role::crossoverList: return Role::crossover;
        case Role::bandList:      return Role::band;
        case Role::assignedList:  return Role::assigned;
        default:                  return Role::other;
    }
}
} // namespace SessionMembers
