#pragma once
// Model index 0 to 7: selects the memory map, the boards and the model-dependent wiring, and is
// the order of the settings window's model buttons. The machine and the settings window name
// the same indexes; both take them from here.

enum Model : int {
    kModelPmd851 = 0,
    kModelPmd852 = 1,
    kModelPmd852A = 2,
    kModelPmd853 = 3,
    kModelMato = 4,
    kModelAlfa = 5,
    kModelAlfa2 = 6,
    kModelConsul2717 = 7,
    kModelCount = 8,
};

// The settings window's names of the same models.
constexpr int kModel1 = kModelPmd851, kModel2 = kModelPmd852, kModel2A = kModelPmd852A, kModel3 = kModelPmd853,
              kModelC2717 = kModelConsul2717;
