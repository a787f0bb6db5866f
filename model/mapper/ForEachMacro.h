#pragma once
// CAMCLIENT_PP_FOR_EACH(m, ctx, a, b, c) expands to m(ctx, a), m(ctx, b), m(ctx, c).
// The rescans below allow a few hundred arguments; an empty list expands to
// nothing, so a model without fields can use the same table macro.

#define CAMCLIENT_PP_PARENS ()

#define CAMCLIENT_PP_EXPAND(...) \
  CAMCLIENT_PP_EXPAND4(          \
      CAMCLIENT_PP_EXPAND4(CAMCLIENT_PP_EXPAND4(CAMCLIENT_PP_EXPAND4(__VA_ARGS__))))
#define CAMCLIENT_PP_EXPAND4(...) \
  CAMCLIENT_PP_EXPAND3(           \
      CAMCLIENT_PP_EXPAND3(CAMCLIENT_PP_EXPAND3(CAMCLIENT_PP_EXPAND3(__VA_ARGS__))))
#define CAMCLIENT_PP_EXPAND3(...) \
  CAMCLIENT_PP_EXPAND2(           \
      CAMCLIENT_PP_EXPAND2(CAMCLIENT_PP_EXPAND2(CAMCLIENT_PP_EXPAND2(__VA_ARGS__))))
#define CAMCLIENT_PP_EXPAND2(...) \
  CAMCLIENT_PP_EXPAND1(           \
      CAMCLIENT_PP_EXPAND1(CAMCLIENT_PP_EXPAND1(CAMCLIENT_PP_EXPAND1(__VA_ARGS__))))
#define CAMCLIENT_PP_EXPAND1(...) __VA_ARGS__

#define CAMCLIENT_PP_FOR_EACH(macro, ctx, ...) \
  __VA_OPT__(CAMCLIENT_PP_EXPAND(CAMCLIENT_PP_FOR_EACH_HELPER(macro, ctx, __VA_ARGS__)))
#define CAMCLIENT_PP_FOR_EACH_HELPER(macro, ctx, first, ...) \
  macro(ctx, first)                                          \
      __VA_OPT__(, CAMCLIENT_PP_FOR_EACH_AGAIN CAMCLIENT_PP_PARENS(macro, ctx, __VA_ARGS__))
#define CAMCLIENT_PP_FOR_EACH_AGAIN() CAMCLIENT_PP_FOR_EACH_HELPER
