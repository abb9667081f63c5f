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
#include "modules/audio/Gain.h"
#include "modules/audio/Gate.h"
#include "modules/audio/AudioMatrix.h"
#include "modules/audio/AudioMatrix2.h"
#include "modules/audio/AudioSwitcher.h"
#include "modules/audio/AudioSwitcher2.h"
#include "modules/audio/MatrixMixer.h"
#include "modules/audio/CrossFader.h"
#include "modules/audio/FrossCader.h"
#include "modules/audio/BasicCrossFader.h"
#include "modules/audio/BasicFrossCader.h"
#include "modules/audio/AudioMonitor.h"
#include "modules/audio/AudioStats.h"
#include "modules/audio/AudioLevelMeter.h"
#include "modules/audio/AudioValueDisplay.h"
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
        offer<Gain>("Gain"),
        offer<Gate>("Gate"),
        offer<AudioMatrix>("AudioMatrix"),
        offer<AudioMatrix2>("AudioMatrix2"),
        offer<AudioSwitcher>("AudioSwitcher"),
        offer<AudioSwitcher2>("AudioSwitcher2"),
        offer<MatrixMixer>("MatrixMixer"),
        offer<CrossFader>("CrossFader"),
        offer<FrossCader>("FrossCader"),
        offer<BasicCrossFader>("BasicCrossFader"),
        offer<BasicFrossCader>("BasicFrossCader"),
        offer<AudioMonitor>("AudioMonitor"),
        offer<AudioStats>("AudioStats"),
        offer<AudioLevelMeter>("AudioLevelMeter"),
        offer<AudioValueDisplay>("AudioValueDisplay"),
    };
    return classes;
}

}  // namespace quorel
