// The module classes that exist. A module class offers its catalogue rows with one line in
// the list below, `offer<DelayLine>("DelayLine"),`, and its header included here.

#include <vector>

#include "modules/control/BinaryOperator.h"
#include "modules/control/UnaryOperator.h"
#include "modules/control/BinaryLogicOperator.h"
#include "modules/control/Change.h"
#include "modules/control/StereoSqueezer.h"
#include "modules/control/AudioDummy.h"
#include "modules/control/DiscreteDummy.h"
#include "modules/control/MIDIDummy.h"
#include "modules/control/LFSR.h"
#include "modules/control/Trigger.h"
#include "modules/control/UnitConverter.h"
#include "registry/CatalogueCreators.h"
#include "modules/audio/ADSREnvelope.h"
#include "modules/audio/BasicADSREnvelope.h"
#include "modules/audio/DorvelAR.h"
#include "modules/audio/ExpEnvelope.h"
#include "modules/audio/BasicExpEnvelope.h"
#include "modules/audio/Envelope.h"
#include "modules/audio/EnvelopeFollower.h"
#include "modules/audio/Smoother.h"
#include "modules/audio/BasicSmoother.h"
#include "modules/audio/Accum.h"
#include "modules/audio/AllpassFilter.h"
#include "modules/audio/AllpassFilter2.h"
#include "modules/audio/WaveViewer.h"

namespace quorel {

std::span<const ModuleClassEntry> offeredModuleClasses() {
    static const std::vector<ModuleClassEntry> classes = {
        offer<BinaryLogicOperator>("BinaryLogicOperator"),
        offer<Change>("Change"),
        offer<AudioDummy>("AudioDummy"),
        offer<MIDIDummy>("MIDIDummy"),
        offer<DiscreteDummy>("DiscreteDummy"),
        offer<StereoSqueezer>("StereoSqueezer"),
        offer<BinaryOperator>("BinaryOperator"),
        offer<UnaryOperator>("UnaryOperator"),
        offer<LFSR>("LFSR"),
        offer<Trigger>("Trigger"),
        offer<UnitConverter>("UnitConverter"),
        offer<ADSREnvelope>("ADSREnvelope"),
        offer<AHDSREnvelope>("AHDSREnvelope"),
        offer<BasicADSREnvelope>("BasicADSREnvelope"),
        offer<BasicAHDSREnvelope>("BasicAHDSREnvelope"),
        offer<DorvelAR>("DorvelAR"),
        offer<ExpEnvelope>("ExpEnvelope"),
        offer<BasicExpEnvelope>("BasicExpEnvelope"),
        offer<Envelope>("Envelope"),
        offer<EnvelopeSynced>("EnvelopeSynced"),
        offer<EnvelopeFollower>("EnvelopeFollower"),
        offer<Smoother>("Smoother"),
        offer<BasicSmoother>("BasicSmoother"),
        offer<Accum>("Accum"),
        offer<AllpassFilter>("AllpassFilter"),
        offer<AllpassFilter2>("AllpassFilter2"),
        offer<WaveViewer>("WaveViewer"),
    };
    return classes;
}

}  // namespace quorel
