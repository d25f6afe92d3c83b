// Nelder-Mead's downhill simplex in ask-and-tell form: the caller asks for
// the next point, evaluates it and tells the value, so that a search can be
// spread over as many frames as it needs without a thread. Minimises over at
// most kMaxDimensions parameters; deterministic.
#pragma once

namespace guidance {

class Simplex {
public:
    static constexpr int kMaxDimensions = 3;

    // Begins a search of n parameters from x0 with the first simplex's edge
    // step[i] along each axis.
    void Start(int n, const double* x0, const double* step);
    // The point to evaluate next (n parameters).
    const double* Ask() const { return trial_; }
    // The value at the point Ask gave.
    void Tell(double f);
    // True once the values of the simplex lie within ftol of each other (after
    // its first n + 1 points), or after maxEvaluations.
    bool Converged(double ftol, int maxEvaluations) const;
    // Best point and value so far.
    const double* Best() const { return x_[best_]; }
    double BestValue() const { return f_[best_]; }
    int Evaluations() const { return evaluations_; }
    bool Started() const { return n_ > 0; }

private:
    enum class Stage { INITIAL, REFLECT, EXPAND, CONTRACT, SHRINK };
    void Order();
    void SetTrial(double coefficient);  // centroid + coefficient x (centroid - worst)
    void NextIteration();

    int n_ = 0;
    double x_[kMaxDimensions + 1][kMaxDimensions] = {};
    double f_[kMaxDimensions + 1] = {};
    double centroid_[kMaxDimensions] = {};
    double trial_[kMaxDimensions] = {};
    double reflected_[kMaxDimensions] = {};
    double fReflected_ = 0.0;
    Stage stage_ = Stage::INITIAL;
    int index_ = 0;  // INITIAL, SHRINK: the vertex being evaluated
    int best_ = 0, worst_ = 0, second_ = 0;
    int evaluations_ = 0;
    bool inside_ = false;  // CONTRACT: inside the simplex rather than beyond the reflection
};

}  // namespace guidance
