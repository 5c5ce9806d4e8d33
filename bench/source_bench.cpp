// The recipe's rebuild after an edit: working tables, the four 90 x 25
// maps and the look map, against full edit lists; the look-map build; and
// the chart fit's target colours for a whole SG chart.
#include <benchmark/benchmark.h>

#include "source/tw_chart_targets.h"
#include "source/tw_recipe.h"

namespace {

using namespace Project;

dng_camera_profile BaseProfile() {
  dng_camera_profile profile;
  profile.SetProfileName("Bench");
  profile.SetCalibrationIlluminant1(21);
  profile.SetColorMatrix1(
      dng_matrix_3by3(0.9, -0.3, -0.05, -0.4, 1.2, 0.2, -0.05, 0.15, 0.6));
  dng_hue_sat_map map;
  map.SetDivisions(90, 30, 1);
  for (uint32_t h = 0; h < 90; ++h)
    for (uint32_t s = 0; s < 30; ++s)
      map.SetDelta(h, s, 0, {float(h % 5), 1.0f + 0.001f * float(s), 1.0f});
  profile.SetHueSatDeltas1(map);
  return profile;
}

void UseBaseProfile(Recipe& recipe) {
  BaseProfileEntry entry;
  entry.profile = BaseProfile();
  recipe.SetBaseProfile(entry, false);
}

void BM_RebuildHueSatMaps(benchmark::State& state) {
  HeadlessRecipeHost host;
  Recipe recipe(&host);
  UseBaseProfile(recipe);
  for (int32_t i = 0; i < state.range(0); ++i)
    recipe.AddColorEdit((i * 37) % 360, 5 + (i * 13) % 90, i % 30 - 15,
                        i % 20 - 10, 0, true);
  for (auto _ : state) recipe.RebuildHueSatMaps();
  state.SetItemsProcessed(state.iterations() * 2 * 90 * 24);
}
BENCHMARK(BM_RebuildHueSatMaps)
    ->Arg(0)
    ->Arg(10)
    ->Arg(250)
    ->Unit(benchmark::kMillisecond);

void BM_BuildLookMap(benchmark::State& state) {
  HeadlessRecipeHost host;
  Recipe recipe(&host);
  UseBaseProfile(recipe);
  for (int32_t i = 0; i < state.range(0); ++i)
    recipe.AddLookEdit(
        {dng_vector_3(0.1 * i, 0.5, 0.5), dng_vector_3(0.1 * i, 0.6, 0.5)});
  for (auto _ : state) recipe.BuildLookMap();
}
BENCHMARK(BM_BuildLookMap)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond);

// Nothing is cached between patches, so every call pays its sums (and, for
// A and D65, the white point and the Bradford matrix).
void BM_SGChartTargets(benchmark::State& state) {
  const ChartTarget target = kChartTargetsSG[state.range(0)];
  dng_vector_3 hsv;
  for (auto _ : state)
    for (int32_t row = 0; row < 10; ++row)
      for (int32_t column = 0; column < 14; ++column) {
        target(hsv, row, column);
        benchmark::DoNotOptimize(hsv);
      }
  state.SetItemsProcessed(state.iterations() * 140);
}
BENCHMARK(BM_SGChartTargets)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
