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
#include "modules/audio/DelayLine.h"
#include "modules/audio/Pan.h"
#include "modules/audio/CSP5.h"
#include "modules/audio/MixerStereoOut.h"
#include "modules/audio/MixerITUOut.h"
#include "modules/audio/MixerStraightOut.h"
#include "modules/audio/MultitapDelay.h"
#include "modules/audio/BufferGranulator.h"
#include "registry/CatalogueCreators.h"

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
        offer<DelayLine>("DelayLine"),
        offer<Pan>("Pan"),
        offer<CSP5>("CSP5"),
        offer<MixerStereoOut>("MixerStereoOut"),
        offer<MixerITUOut>("MixerITUOut"),
        offer<MixerStraightOut>("MixerStraightOut"),
        offer<MultitapDelay>("MultitapDelay"),
        offer<BufferGranulator>("BufferGranulator"),
    };
    return classes;
}

}  // namespace quorel
