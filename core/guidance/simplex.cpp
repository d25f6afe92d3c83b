/*
 * Runs a Nelder-Mead minimisation one evaluation at a time, with stage_ remembering between calls
 * what the pending trial_ stands for. Start lays out n_ + 1 vertices; each Tell then files the
 * value of the current trial, picks the next point and sets the stage that will interpret its
 * value. Start must therefore come first, and each Tell must answer the latest Ask.
 */
#include "simplex.h"

#include <cmath>

namespace guidance {

void Simplex::Start(int n, const double* x0, const double* step) {
    // Clamping keeps every later index inside the fixed arrays; x0 and step must hold n_ values.
    n_ = n < 1 ? 1 : (n > kMaxDimensions ? kMaxDimensions : n);
    for (int v = 0; v <= n_; ++v) {
        for (int i = 0; i < n_; ++i) x_[v][i] = x0[i] + (v == i + 1 ? step[i] : 0.0);
    }
    stage_ = Stage::INITIAL;
    index_ = 0;
    evaluations_ = 0;
    best_ = 0;
    for (int i = 0; i < n_; ++i) trial_[i] = x_[0][i];
}

void Simplex::Order() {
    best_ = worst_ = 0;
    for (int v = 1; v <= n_; ++v) {
        if (f_[v] < f_[best_]) best_ = v;
        if (f_[v] > f_[worst_]) worst_ = v;
    }
    // Second worst vertex: values 1, 4, 9 give best_ 0, second_ 1, worst_ 2. With one parameter
    // its value equals the best one's.
    second_ = best_;
    for (int v = 0; v <= n_; ++v) {
        if (v != worst_ && f_[v] >= f_[second_]) second_ = v;
    }
    // The worst vertex is left out, so n_ points are averaged.
    for (int i = 0; i < n_; ++i) {
        double s = 0.0;
        for (int v = 0; v <= n_; ++v) {
            if (v != worst_) s += x_[v][i];
        }
        centroid_[i] = s / n_;
    }
}

void Simplex::SetTrial(double c) {
    for (int i = 0; i < n_; ++i) trial_[i] = centroid_[i] + c * (centroid_[i] - x_[worst_][i]);
}

void Simplex::NextIteration() {
    Order();
    SetTrial(1.0);
    stage_ = Stage::REFLECT;
}

void Simplex::Tell(double f) {
    if (!(f == f)) f = HUGE_VAL;  // NaN: worst possible
    ++evaluations_;
    // Stores trial_ as the new worst vertex, so trial_ must still hold the point that value
    // belongs to.
    auto take = [&](double value) {
        for (int i = 0; i < n_; ++i) x_[worst_][i] = trial_[i];
        f_[worst_] = value;
        NextIteration();
    };
    switch (stage_) {
        case Stage::INITIAL:
            f_[index_] = f;
            if (++index_ <= n_) {
                for (int i = 0; i < n_; ++i) trial_[i] = x_[index_][i];
            } else {
                NextIteration();
            }
            break;
        case Stage::REFLECT:
            if (f < f_[best_]) {
                for (int i = 0; i < n_; ++i) reflected_[i] = trial_[i];
                fReflected_ = f;
                SetTrial(2.0);
                stage_ = Stage::EXPAND;
            } else if (f < f_[second_]) {
                take(f);
            } else {
                inside_ = !(f < f_[worst_]);
                if (!inside_) {
                    for (int i = 0; i < n_; ++i) reflected_[i] = trial_[i];
                    fReflected_ = f;
                }
                SetTrial(inside_ ? -0.5 : 0.5);
                stage_ = Stage::CONTRACT;
            }
            break;
        case Stage::EXPAND:
            if (f < fReflected_) {
                take(f);
            } else {
                // The expansion gained nothing, so the reflected point goes back into trial_
                // before take copies it.
                for (int i = 0; i < n_; ++i) trial_[i] = reflected_[i];
                take(fReflected_);
            }
            break;
        case Stage::CONTRACT:
            if (f < (inside_ ? f_[worst_] : fReflected_)) {
                take(f);
            } else {
                // Shrink toward the best vertex; its n others evaluated anew.
                for (int v = 0; v <= n_; ++v) {
                    if (v == best_) continue;
                    for (int i = 0; i < n_; ++i) x_[v][i] = x_[best_][i] + 0.5 * (x_[v][i] - x_[best_][i]);
                }
                stage_ = Stage::SHRINK;
                // The best vertex did not move and keeps its value, so the re-evaluation skips it
                // here and in the loop below.
                index_ = best_ == 0 ? 1 : 0;
                for (int i = 0; i < n_; ++i) trial_[i] = x_[index_][i];
            }
            break;
        case Stage::SHRINK:
            f_[index_] = f;
            do {
                ++index_;
            } while (index_ == best_);
            if (index_ <= n_) {
                for (int i = 0; i < n_; ++i) trial_[i] = x_[index_][i];
            } else {
                NextIteration();
            }
            break;
    }
}

bool Simplex::Converged(double ftol, int maxEvaluations) const {
    if (evaluations_ >= maxEvaluations) return true;
    // In these stages some vertices have no value yet for their present position, so the spread
    // means nothing.
    if (stage_ == Stage::INITIAL || stage_ == Stage::SHRINK) return false;
    // If every value is infinite the difference is NaN and the test stays false.
    return f_[worst_] - f_[best_] <= ftol;
}

}  // namespace guidance
